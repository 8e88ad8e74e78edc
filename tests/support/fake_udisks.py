#!/usr/bin/python3
"""A stand-in for the UDisks2 service on a private bus of its own.

Starts dbus-daemon with a configuration of its own, owns the name
org.freedesktop.UDisks2 on it and answers what Pellmoor asks:
  Manager.ResolveDevice({'path': P}) -> the block object of P (none for others)
  Block.OpenDevice(mode, options)    -> a descriptor of the backing file,
                                        or a polkit-style refusal
Every OpenDevice call is written to the log as "OpenDevice <path> <mode>
no_user_interaction=<0|1>". The bus address is written to --address-file
once the name is owned.

  fake_udisks.py --address-file F --log L [--device PATH=BACKING]... [--deny PATH]... [--writable]
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

MANAGER = "org.freedesktop.UDisks2.Manager"
BLOCK = "org.freedesktop.UDisks2.Block"


class Manager(dbus.service.Object):
    def __init__(self, bus, objects):
        super().__init__(bus, "/org/freedesktop/UDisks2/Manager")
        self.objects = objects

    @dbus.service.method(MANAGER, in_signature="a{sv}a{sv}", out_signature="ao")
    def ResolveDevice(self, devspec, options):
        path = str(devspec.get("path", ""))
        return dbus.Array([self.objects[path]] if path in self.objects else [], signature="o")


class Block(dbus.service.Object):
    def __init__(self, bus, object_path, device, backing, deny, writable, log):
        super().__init__(bus, object_path)
        self.device, self.backing, self.deny, self.writable, self.log = device, backing, deny, writable, log

    @dbus.service.method(BLOCK, in_signature="sa{sv}", out_signature="h")
    def OpenDevice(self, mode, options):
        quiet = int(bool(options.get("auth.no_user_interaction", False)))
        with open(self.log, "a") as log:
            log.write(f"OpenDevice {self.device} {mode} no_user_interaction={quiet}\n")
        if mode != "r":
            raise dbus.exceptions.DBusException("only read-only opens are expected here",
                                                name="org.freedesktop.UDisks2.Error.Failed")
        if self.deny:
            raise dbus.exceptions.DBusException("Not authorized to perform operation",
                                                name="org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")
        fd = os.open(self.backing, os.O_RDWR if self.writable else os.O_RDONLY)
        try:
            return dbus.types.UnixFd(fd)
        finally:
            os.close(fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--device", action="append", default=[])
    parser.add_argument("--deny", action="append", default=[])
    parser.add_argument("--writable", action="store_true")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="fake-udisks-")
    os.chmod(folder, 0o755)  # a user the test switches to reaches the socket too
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(socket=os.path.join(folder, "bus")))
    daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()

    def stop(*_):
        daemon.terminate()
        daemon.wait()
        for name in os.listdir(folder):
            os.unlink(os.path.join(folder, name))
        os.rmdir(folder)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    keep = [bus]
    objects = {}
    for number, pair in enumerate(args.device + [p + "=" for p in args.deny]):
        device, backing = pair.split("=", 1)
        object_path = f"/org/freedesktop/UDisks2/block_devices/fake{number}"
        objects[device] = object_path
        keep.append(Block(bus, object_path, device, backing, device in args.deny, args.writable, args.log))
    keep.append(Manager(bus, objects))
    keep.append(dbus.service.BusName("org.freedesktop.UDisks2", bus))
    with open(args.address_file + ".tmp", "w") as f:
        f.write(address)
    os.rename(args.address_file + ".tmp", args.address_file)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
