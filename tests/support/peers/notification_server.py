# A desktop notification service on the session bus that
# DBUS_SESSION_BUS_ADDRESS names. It answers GetCapabilities with the list
# given as its second argument (comma-separated) and writes each Notify call
# to the file named first, one line
# "<summary>|<shown body>|<urgency>|<timeout>|<desktop entry>",
# where the shown body is what a service with those capabilities displays:
# with "body-markup" the body is read as markup (on a markup error, tags are
# stripped as such services do), else it is shown as sent.
import re
import sys
import xml.etree.ElementTree as ElementTree

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
out = open(sys.argv[1], 'a', buffering=1, encoding='utf-8')
capabilities = [c for c in sys.argv[2].split(',') if c] if len(sys.argv) > 2 else ['body']


def shown(body):
    if 'body-markup' not in capabilities:
        return body
    try:
        return ''.join(ElementTree.fromstring('<r>' + body + '</r>').itertext())
    except ElementTree.ParseError:
        return re.sub(r'<[^>]*>', '', body)


class Server(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Notifications', in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        text = shown(str(body)).replace('\r', '\\r').replace('\n', '\\n')
        out.write('%s|%s|%d|%d|%s\n' % (summary, text, int(hints.get('urgency', -1)), timeout,
                                        hints.get('desktop-entry', '')))
        return 1

    @dbus.service.method('org.freedesktop.Notifications', in_signature='', out_signature='as')
    def GetCapabilities(self):
        return capabilities


bus = dbus.SessionBus()
name = dbus.service.BusName('org.freedesktop.Notifications', bus)
Server(bus, '/org/freedesktop/Notifications')
print('ready', flush=True)
GLib.MainLoop().run()
