#!/usr/bin/python3
"""The disk's S.M.A.R.T. state from UDisks2, as a user without root gets it:
ktpro-cli sysinfo on a fixture machine whose system bus is a private
dbus-daemon with a mocked UDisks2.

    udisks_smart_test.py KTPRO_CLI
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import dbus
import dbusmock

CLI = sys.argv.pop(1)
UDISKS = 'org.freedesktop.UDisks2'
BLOCKS = '/org/freedesktop/UDisks2/block_devices/'
DRIVES = '/org/freedesktop/UDisks2/drives/'


def put(root, path, text):
    full = os.path.join(root, path.lstrip('/'))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)


def machine(root, disk, devnum):
    """A machine with one disk that udev described, without any root-only file."""
    os.makedirs(os.path.join(root, 'sys/block', disk, 'device'))
    put(root, f'/sys/block/{disk}/dev', devnum + '\n')
    put(root, f'/sys/block/{disk}/removable', '0\n')
    put(root, f'/run/udev/data/b{devnum}',
        'S:disk/by-id/ata-Samsung_SSD_860_EVO_500GB_S3Z1NB0K123456X\n'
        'E:ID_MODEL=Samsung_SSD_860_EVO_500GB\n'
        'E:ID_MODEL_ENC=Samsung\\x20SSD\\x20860\\x20EVO\\x20500GB\\x20\\x20\n'
        'E:ID_SERIAL_SHORT=S3Z1NB0K123456X\n'
        'E:ID_REVISION=RVT04B6Q\n')


class UdisksSmart(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()
        cls.bus = cls.get_dbus(system_bus=True)

    def setUp(self):
        self.server = None
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        if self.server:
            self.server.terminate()
            self.server.wait()
        self.tmp.cleanup()

    def mock_udisks(self):
        self.server = self.spawn_server(UDISKS, '/org/freedesktop/UDisks2',
                                        'org.freedesktop.DBus.ObjectManager', system_bus=True)
        return dbus.Interface(self.bus.get_object(UDISKS, '/org/freedesktop/UDisks2'),
                              dbusmock.MOCK_IFACE)

    def add_disk(self, mock, block, drive, interface, properties):
        mock.AddObject(DRIVES + drive, interface, properties, [])
        mock.AddObject(BLOCKS + block, 'org.freedesktop.UDisks2.Block',
                       {'Drive': dbus.ObjectPath(DRIVES + drive)}, [])

    def sysinfo(self, disk='sda', devnum='8:0'):
        machine(self.tmp.name, disk, devnum)
        env = dict(os.environ, KTSYSINFO_ROOT=self.tmp.name)
        out = subprocess.run([CLI, 'sysinfo', '--json', '--no-gl'], env=env, check=True,
                             capture_output=True, text=True, timeout=60).stdout
        return json.loads(out)

    def test_smart_state_as_udisks_reports_it(self):
        mock = self.mock_udisks()
        ata = 'org.freedesktop.UDisks2.Drive.Ata'
        self.add_disk(mock, 'sda', 'on', ata, {'SmartSupported': True, 'SmartEnabled': True})
        self.add_disk(mock, 'sdb', 'off', ata, {'SmartSupported': True, 'SmartEnabled': False})
        self.add_disk(mock, 'sdc', 'none', ata, {'SmartSupported': False, 'SmartEnabled': True})
        self.add_disk(mock, 'nvme0n1', 'nvme', 'org.freedesktop.UDisks2.NVMe.Controller',
                      {'State': 'live'})
        # A block device whose drive offers no S.M.A.R.T. interface at all.
        self.add_disk(mock, 'sdd', 'usb', 'org.freedesktop.UDisks2.Drive', {'Model': 'Stick'})
        for disk, devnum, smart in [('sda', '8:0', 1), ('sdb', '8:16', 0), ('sdc', '8:32', 0),
                                    ('nvme0n1', '259:0', 1), ('sdd', '8:48', 0),
                                    ('sde', '8:64', 0)]:
            with self.subTest(disk=disk):
                self.tmp.cleanup()
                self.tmp = tempfile.TemporaryDirectory()
                facts = self.sysinfo(disk, devnum)
                self.assertEqual(facts['SmartOk'], smart)
                # Model, serial and firmware come from udev, blanks and all.
                self.assertEqual(facts['HDDModel'], 'Samsung SSD 860 EVO 500GB')
                self.assertEqual(facts['HDDSerial'], 'S3Z1NB0K123456X')
                self.assertEqual(facts['HDDFirmware'], 'RVT04B6Q')

    def test_no_udisks_on_the_bus(self):
        facts = self.sysinfo()
        self.assertEqual(facts['SmartOk'], 0)
        self.assertEqual(facts['HDDModel'], 'Samsung SSD 860 EVO 500GB')

    def test_a_udisks_that_never_answers_holds_nothing_up(self):
        # The name is owned, but nobody reads the calls: every one of them
        # runs into its time limit, and the facts come without the state.
        silent = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
        try:
            silent.request_name(UDISKS)
            facts = self.sysinfo()
            self.assertEqual(facts['SmartOk'], 0)
            self.assertEqual(facts['HDDSerial'], 'S3Z1NB0K123456X')
        finally:
            silent.close()


if __name__ == '__main__':
    unittest.main(verbosity=2)
