# A desktop notification service on the session bus that
# DBUS_SESSION_BUS_ADDRESS names.
#
# Usage: notification_server.py FILE [CAPABILITIES] [--never-answer]
#
# It answers GetCapabilities with CAPABILITIES (comma-separated; "body" when
# not given) and writes each Notify call to FILE, one line
# "<summary>|<shown body>|<urgency>|<timeout>|<desktop entry>",
# where the shown body is what a service with those capabilities displays:
# with "body-markup" the body is read as markup (on a markup error, tags are
# stripped as such services do), else it is shown as sent. With
# --never-answer it takes each Notify call, writes its line and never answers.
# Prints "ready" once it has its name on the bus.
import argparse
import re
import xml.etree.ElementTree as ElementTree

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

parser = argparse.ArgumentParser()
parser.add_argument("file")
parser.add_argument("capabilities", nargs="?", default="body")
parser.add_argument("--never-answer", action="store_true")
options = parser.parse_args()

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
out = open(options.file, 'a', buffering=1, encoding='utf-8')
capabilities = [c for c in options.capabilities.split(',') if c]


def shown(body):
    if 'body-markup' not in capabilities:
        return body
    try:
        return ''.join(ElementTree.fromstring('<r>' + body + '</r>').itertext())
    except ElementTree.ParseError:
        return re.sub(r'<[^>]*>', '', body)


class Server(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Notifications', in_signature='susssasa{sv}i', out_signature='u',
                         async_callbacks=('reply', 'error'))
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, reply, error):
        text = shown(str(body)).replace('\r', '\\r').replace('\n', '\\n')
        out.write('%s|%s|%d|%d|%s\n' % (summary, text, int(hints.get('urgency', -1)), timeout,
                                        hints.get('desktop-entry', '')))
        if not options.never_answer:
            reply(1)

    @dbus.service.method('org.freedesktop.Notifications', in_signature='', out_signature='as')
    def GetCapabilities(self):
        return capabilities


bus = dbus.SessionBus()
name = dbus.service.BusName('org.freedesktop.Notifications', bus)
Server(bus, '/org/freedesktop/Notifications')
print('ready', flush=True)
GLib.MainLoop().run()
