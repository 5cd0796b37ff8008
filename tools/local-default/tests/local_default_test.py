"""The start command's local SIP server and the settings it writes: the password file, the
test for the user's own settings, each account's program folder, and the server itself with
real Kamailio and sipp on 127.0.0.x (registrations, the echo service, loopback-only sockets,
a second start joining, nothing left after the stop)."""
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

import local_default
from local_default import Account, Service, passwords, user_settings_present

SOURCE = os.environ.get("KUV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SCENARIOS = os.environ.get("KUV_SCENARIOS", os.path.join(os.path.dirname(__file__), "scenarios"))
PEER_ADDRESS = "127.0.0.3"


def free_udp_port(address):
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind((address, 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class PasswordFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "local", "passwords")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_generated_private_then_kept(self):
        first = passwords(self.path)
        self.assertEqual(set(first), set(local_default.ACCOUNTS))
        self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.path)).st_mode), 0o700)
        self.assertTrue(all(len(value) >= 16 for value in first.values()))
        self.assertNotEqual(first["1001"], first["1002"])
        self.assertEqual(passwords(self.path), first)

    def test_replaced_when_others_could_read_it_or_it_is_a_link(self):
        first = passwords(self.path)
        os.chmod(self.path, 0o644)
        second = passwords(self.path)
        self.assertNotEqual(second["1001"], first["1001"])
        self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), 0o600)

        elsewhere = os.path.join(self.folder, "elsewhere")
        with open(elsewhere, "w") as out:
            out.write("1001 a\n1002 b\n")
        os.chmod(elsewhere, 0o600)
        os.unlink(self.path)
        os.symlink(elsewhere, self.path)
        third = passwords(self.path)
        self.assertNotEqual(third["1001"], "a")
        self.assertFalse(os.path.islink(self.path))
        with open(elsewhere) as text:
            self.assertEqual(text.read(), "1001 a\n1002 b\n", "the link's target is untouched")


class UserSettings(unittest.TestCase):
    CASES = [
        ("no file", None, False),
        ("empty file", "", False),
        ("ports only", "SIPPort=5070\r\nRTPPort=5004\r\n", False),
        ("registrar", "SIPRegServer=127.0.0.9\r\n", True),
        ("proxy by name", "SIPProxyServer=sip.invalid\n", True),
        ("key without value, then one with", "SIPRegServer=\nSIPRegServer=127.0.0.9\n", True),
        ("keys without value", "SIPRegServer=\nSIPProxyServer\n", False),
        ("other case", "sipregserver=127.0.0.9\n", False),
        ("leading blank", " SIPRegServer=127.0.0.9\n", False),
        ("comment", "#SIPProxyServer=127.0.0.9\n", False),
        ("blank before the sign", "SIPRegServer =127.0.0.9\n", False),
    ]

    def test_table(self):
        for name, text, expected in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                if text is not None:
                    with open(os.path.join(folder, "config.ini"), "w", newline="") as out:
                        out.write(text)
                self.assertEqual(user_settings_present(folder), expected)


class FakeService:
    def __init__(self, root):
        self.root = root
        self.ports = {name: 30000 + offset for name, offset in local_default.PORT_OFFSETS.items()}


class AccountFolder(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp()
        self.bin = os.path.join(self.top, "build", "bin")
        os.makedirs(os.path.join(self.bin, "HTML"))
        for name, text in (("KuvClient", "program"), ("KuvClient.ini", "[KUV]\r\nid=mine\r\n"),
                           ("HTML/Address.htm", "my page")):
            with open(os.path.join(self.bin, name), "w") as out:
                out.write(text)
        self.service = FakeService(os.path.join(self.top, "run"))

    def tearDown(self):
        shutil.rmtree(self.top)

    def read(self, *parts):
        with open(os.path.join(*parts), newline="") as text:
            return text.read()

    def test_settings_of_its_own_and_the_users_files_untouched(self):
        account = Account(self.top, self.service, "1002")
        account.prepare()
        account.prepare()  # a second start links anew
        ini = self.read(account.bin, "KuvClient.ini")
        config = self.read(account.bin, "config.ini")
        self.assertIn("id=1002\r\n", ini)
        self.assertIn("uri=sip:1002@127.0.0.2\r\n", ini)
        self.assertIn("SIPRegServer=127.0.0.2\r\n", config)
        self.assertIn("SIPPort=30002\r\n", config)
        self.assertIn("RTPPort=30016\r\n", config)
        self.assertNotIn("passwd", ini.lower().replace(";passwd", ""))
        self.assertIn("sip:600", self.read(account.bin, "HTML", "Address.htm"))
        self.assertIn("sip:1001", self.read(account.bin, "HTML", "Address.htm"))
        self.assertEqual(self.read(self.bin, "KuvClient.ini"), "[KUV]\r\nid=mine\r\n")
        self.assertEqual(self.read(self.bin, "HTML", "Address.htm"), "my page")
        self.assertFalse(os.path.exists(os.path.join(self.bin, "config.ini")))
        self.assertEqual(os.stat(account.client).st_ino,
                         os.stat(os.path.join(self.bin, "KuvClient")).st_ino, "a hard link")

    def test_environment_keeps_the_sessions_bus_and_sound(self):
        runtime = os.path.join(self.top, "user-runtime")
        os.makedirs(os.path.join(runtime, "pulse"))
        for name in ("bus", "pulse/native"):
            open(os.path.join(runtime, name), "w").close()
        account = Account(self.top, self.service, "1001")
        env = account.environment({"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "wayland-0",
                                   "DISPLAY": ":5"})
        self.assertEqual(env["XDG_RUNTIME_DIR"], account.runtime)
        self.assertEqual(env["DBUS_SESSION_BUS_ADDRESS"], "unix:path=%s/bus" % runtime)
        self.assertEqual(env["PULSE_SERVER"], "unix:%s/pulse/native" % runtime)
        self.assertEqual(env["WAYLAND_DISPLAY"], "%s/wayland-0" % runtime)
        self.assertEqual(env["DISPLAY"], ":5")
        self.assertTrue(env["XDG_CONFIG_HOME"].startswith(account.folder))


@unittest.skipUnless(os.access(local_default.KAMAILIO, os.X_OK) and
                     os.access(local_default.SIPP, os.X_OK), "kamailio and sipp are needed")
class RunningServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.env = {"XDG_RUNTIME_DIR": os.path.join(cls.folder, "runtime")}
        os.makedirs(cls.env["XDG_RUNTIME_DIR"], mode=0o700)
        cls.state = os.path.join(cls.folder, "state")
        cls.service = Service(SOURCE, env=cls.env, state=cls.state)
        cls.owned = cls.service.open()
        cls.secret = passwords(cls.service.password_file)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        shutil.rmtree(cls.folder)

    def sipp(self, scenario, service, target_port, *more):
        log = os.path.join(self.folder, "sipp-%s.log" % scenario)
        control = free_udp_port(PEER_ADDRESS)
        argv = [local_default.SIPP, "%s:%d" % (local_default.SERVER_ADDRESS, target_port),
                "-sf", os.path.join(SCENARIOS, scenario + ".xml"), "-s", service,
                "-i", PEER_ADDRESS, "-p", str(free_udp_port(PEER_ADDRESS)),
                "-mi", PEER_ADDRESS, "-mp", str(free_udp_port(PEER_ADDRESS)),
                "-ci", PEER_ADDRESS, "-cp", str(control), "-m", "1", "-nostdin",
                "-timeout", "15s", "-timeout_error", "-trace_err", "-error_file", log] + list(more)
        return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=30).returncode

    def register(self, account, user, password, scenario):
        target = self.service.ports.get(account, self.service.ports["1001"])
        return self.sipp(scenario, account, target, "-au", user, "-ap", password)

    def test_owned_and_only_on_loopback(self):
        self.assertTrue(self.owned)
        sockets = self.service.listening_sockets()
        self.assertTrue(sockets)
        self.assertEqual(local_default.only_loopback(sockets), [], sockets)
        ports = {entry[2] for entry in sockets}
        for name in ("1001", "1002", "echo"):
            self.assertIn(self.service.ports[name], ports)

    def test_each_account_registers_only_with_its_own_password(self):
        cases = [
            ("1001 with its password", "1001", "1001", self.secret["1001"], "register", 0),
            ("1002 with its password", "1002", "1002", self.secret["1002"], "register", 0),
            ("1001 with a wrong password", "1001", "1001", "not-it", "register_refused", 0),
            ("1002 as 1001 with the password of 1001", "1002", "1001", self.secret["1001"],
             "register_refused", 0),
            ("an unknown user", "1003", "1003", "whatever", "register", 1),
        ]
        for name, account, user, password, scenario, status in cases:
            with self.subTest(name):
                self.assertEqual(self.register(account, user, password, scenario), status)
        self.assertIsNotNone(self.service.binding("1001"))
        self.assertIsNotNone(self.service.binding("1002"))

    def test_the_echo_number_answers_holds_resumes_and_hangs_up(self):
        port = self.service.ports["1001"]
        for ruri in ("sip:600", "sip:600@%s:%d" % (local_default.SERVER_ADDRESS, port)):
            with self.subTest(ruri):
                self.assertEqual(self.sipp("call", "600", port, "-key", "ruri", ruri), 0)
        self.assertIn("a=sendonly", self.service.echo_messages())

    def test_a_second_start_joins_the_running_server(self):
        second = Service(SOURCE, env=self.env, state=self.state)
        try:
            self.assertFalse(second.open())
            self.assertEqual(second.ports, self.service.ports)
        finally:
            second.close()
        self.assertIsNotNone(self.service._kamailio)
        self.assertIsNone(self.service._kamailio.poll(), "the joiner stops nothing")


@unittest.skipUnless(os.access(local_default.KAMAILIO, os.X_OK) and
                     os.access(local_default.SIPP, os.X_OK), "kamailio and sipp are needed")
class StoppedServer(unittest.TestCase):
    def test_the_stop_ends_every_process_and_frees_the_ports(self):
        with tempfile.TemporaryDirectory() as folder:
            env = {"XDG_RUNTIME_DIR": folder}
            service = Service(SOURCE, env=env, state=os.path.join(folder, "state"))
            self.assertTrue(service.open())
            groups = [service._kamailio.pid, service._echo.pid]
            ports = dict(service.ports)
            service.close()
            for group in groups:
                self.assertEqual(local_default.group_members(group), [])
            for name in ("1001", "1002", "echo"):
                self.assertTrue(local_default.port_free(local_default.SERVER_ADDRESS, ports[name],
                                                    socket.SOCK_DGRAM))
            self.assertFalse(os.path.exists(os.path.join(service.root, "service.json")))


if __name__ == "__main__":
    unittest.main()
