"""A scripted systemd manager for the tests: a private dbus-daemon whose
socket lives in DIR, and on it org.freedesktop.systemd1 answering ListUnits,
ListUnitFiles, GetUnit, LoadUnit and the properties of its units (Unit and
Service interfaces, Get and GetAll), from a JSON file of units:

  [{"name": "ssh.service", "description": "OpenBSD Secure Shell server",
    "file_state": "enabled", "active": "active", "sub": "running",
    "type": "notify", "remain_after_exit": false, "result": "success",
    "triggered_by": [], "aliases": ["sshd.service"], "loaded": true}, ...]

A unit without "file_state" has no unit file; one with "loaded": false is not
in ListUnits until LoadUnit loads it. Prints the bus address as its first line.

With --stall-properties, a unit's properties are never answered (the
manager stops in the call), as a manager that hangs.

usage: systemd_manager.py --dir DIR --units FILE [--stall-properties]
"""
import argparse
import json
import os
import subprocess
import sys
import time

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

MANAGER = "org.freedesktop.systemd1.Manager"
UNIT = "org.freedesktop.systemd1.Unit"
SERVICE = "org.freedesktop.systemd1.Service"
PROPERTIES = "org.freedesktop.DBus.Properties"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
"""


def escape(name):
    out = []
    for ch in name:
        if ch.isalnum() and ch.isascii():
            out.append(ch)
        else:
            out.append("_%02x" % ord(ch))
    return "".join(out)


STALL = False


class NoSuchUnit(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.systemd1.NoSuchUnit"


class UnknownInterface(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.UnknownInterface"


class Unit(dbus.service.Object):
    def __init__(self, bus, entry):
        self.entry = entry
        self.path = "/org/freedesktop/systemd1/unit/" + escape(entry["name"])
        dbus.service.Object.__init__(self, bus, self.path)

    def properties(self, interface):
        s = self.entry
        if interface == UNIT:
            found = "file_state" in s or s.get("loaded", True)
            return {
                "Id": dbus.String(s["name"], variant_level=1),
                "Names": dbus.Array([s["name"]] + s.get("aliases", []), signature="s", variant_level=1),
                "Description": dbus.String(s.get("description", ""), variant_level=1),
                "LoadState": dbus.String("loaded" if found else "not-found", variant_level=1),
                "ActiveState": dbus.String(s.get("active", "inactive"), variant_level=1),
                "SubState": dbus.String(s.get("sub", "dead"), variant_level=1),
                "UnitFileState": dbus.String(s.get("file_state", ""), variant_level=1),
                "TriggeredBy": dbus.Array(s.get("triggered_by", []), signature="s", variant_level=1),
                "ActiveEnterTimestamp": dbus.UInt64(0, variant_level=1),
            }
        if interface == SERVICE:
            return {
                "Type": dbus.String(s.get("type", "simple"), variant_level=1),
                "RemainAfterExit": dbus.Boolean(s.get("remain_after_exit", False), variant_level=1),
                "Result": dbus.String(s.get("result", "success"), variant_level=1),
                "MainPID": dbus.UInt32(0, variant_level=1),
            }
        raise UnknownInterface(interface)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if STALL:
            time.sleep(3600)
        return dbus.Dictionary(self.properties(interface), signature="sv")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties(interface)[name]


class Manager(dbus.service.Object):
    def __init__(self, bus, entries):
        dbus.service.Object.__init__(self, bus, "/org/freedesktop/systemd1")
        self.units = {}
        self.aliases = {}
        for entry in entries:
            unit = Unit(bus, entry)
            self.units[entry["name"]] = unit
            for alias in entry.get("aliases", []):
                self.aliases[alias] = unit
        self.loaded = {n for n, u in self.units.items() if u.entry.get("loaded", True)}

    def find(self, name):
        return self.units.get(name) or self.aliases.get(name)

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(ssssssouso)")
    def ListUnits(self):
        rows = []
        for name in sorted(self.loaded):
            s = self.units[name].entry
            found = "file_state" in s or s.get("loaded", True)
            rows.append((name, s.get("description", ""), "loaded" if found else "not-found",
                         s.get("active", "inactive"), s.get("sub", "dead"), "",
                         dbus.ObjectPath(self.units[name].path), dbus.UInt32(0), "", dbus.ObjectPath("/")))
        return rows

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(ss)")
    def ListUnitFiles(self):
        rows = []
        for name, unit in sorted(self.units.items()):
            if "file_state" in unit.entry and "@" in name:
                # An instance's file is its template's.
                rows.append(("/lib/systemd/system/" + name.split("@")[0] + "@.service", "static"))
            elif "file_state" in unit.entry:
                rows.append(("/lib/systemd/system/" + name, unit.entry["file_state"]))
                for alias in unit.entry.get("aliases", []):
                    rows.append(("/etc/systemd/system/" + alias, "alias"))
        return rows

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetUnit(self, name):
        unit = self.find(name)
        if unit is None or unit.entry["name"] not in self.loaded:
            raise NoSuchUnit("Unit %s not loaded." % name)
        return dbus.ObjectPath(unit.path)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def LoadUnit(self, name):
        unit = self.find(name)
        if unit is None:
            unit = Unit(self.connection, {"name": name, "loaded": False})
            self.units[name] = unit
        self.loaded.add(unit.entry["name"])
        return dbus.ObjectPath(unit.path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--units", required=True)
    parser.add_argument("--stall-properties", action="store_true")
    args = parser.parse_args()
    global STALL
    STALL = args.stall_properties
    socket_path = os.path.join(os.path.abspath(args.dir), "system_bus_socket")
    config = os.path.join(args.dir, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(socket=socket_path))
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
                               "--print-address=1"], stdout=subprocess.PIPE, text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        sys.exit("dbus-daemon did not start")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    with open(args.units) as f:
        entries = json.load(f)
    name = dbus.service.BusName("org.freedesktop.systemd1", bus)
    manager = Manager(bus, entries)
    print(address, flush=True)
    try:
        GLib.MainLoop().run()
    finally:
        daemon.terminate()
        del manager, name


if __name__ == "__main__":
    main()
