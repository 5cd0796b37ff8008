"""The local default: a registrar and proxy with two accounts and an echo service on loopback,
for a user who has no SIP server of their own, and the client's settings for each account.

Layout:
  build/local/passwords          the accounts' passwords, mode 0600, generated once
  build/local/<account>/bin      the account's program folder: build/bin linked, with the
                                 account's config.ini, KuvClient.ini and address page
  build/local/<account>/home     its configuration, cache, data and temporary folders
  <runtime>/service.*            the running service: its lock and its ports
  <runtime>/<account>            the account client's runtime folder (lock, command socket)
where <runtime> is $XDG_RUNTIME_DIR/kuv-local, else /tmp/kuv-local-<uid>, mode 0700.

The adaptor sends its requests to the registrar's address on its own SIP port, so each client
listens on 127.0.0.1 and the server on SERVER_ADDRESS with the client's port number: one pair
of sockets per account. Every socket is on a loopback address.
"""
import errno
import fcntl
import json
import os
import secrets
import shutil
import socket
import stat
import string
import subprocess

from client_session import client_runs, start_process, stop_process, wait_until

ACCOUNTS = ("1001", "1002")
ECHO_NUMBER = "600"
CLIENT_ADDRESS = "127.0.0.1"
SERVER_ADDRESS = "127.0.0.2"
KAMAILIO = "/usr/sbin/kamailio"
KAMCMD = "/usr/sbin/kamcmd"
SIPP = "/usr/bin/sipp"

# Offsets of the ports in one block: each account's SIP port (UDP and TCP, on both addresses)
# and RTP ports, the echo service's SIP, media (sipp also takes media + 2) and control ports.
PORT_OFFSETS = {"1001": 0, "1002": 2, "echo": 4, "echo_media": 6, "echo_control": 10,
                "rtp_1001": 12, "rtp_1002": 16}
BLOCK = 20


class LocalDefaultError(Exception):
    pass


def private_folder(path):
    """Makes path a folder of this user that nobody else may enter; refuses a link or a folder
    of someone else."""
    os.makedirs(path, mode=0o700, exist_ok=True)
    info = os.lstat(path)
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.geteuid():
        raise LocalDefaultError("%s is not a folder of this user" % path)
    if info.st_mode & 0o077:
        os.chmod(path, 0o700)
    return path


def runtime_root(env=None):
    env = os.environ if env is None else env
    runtime = env.get("XDG_RUNTIME_DIR")
    if runtime and os.path.isdir(runtime):
        return os.path.join(runtime, "kuv-local")
    return "/tmp/kuv-local-%d" % os.geteuid()


# --- passwords -----------------------------------------------------------------------------

def _new_password():
    alphabet = string.ascii_letters + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(16))


def _read_passwords(path):
    passwords = {}
    with open(path, encoding="ascii") as text:
        for line in text:
            fields = line.split()
            if len(fields) == 2 and not line.startswith("#"):
                passwords[fields[0]] = fields[1]
    return passwords


def passwords(path):
    """The accounts' passwords from path, generated into it first when it is missing or when
    others could read it (then the old ones count as known)."""
    try:
        info = os.lstat(path)
        private = (stat.S_ISREG(info.st_mode) and info.st_uid == os.geteuid() and
                   not info.st_mode & 0o077)
        if private:
            found = _read_passwords(path)
            if all(account in found for account in ACCOUNTS):
                return found
    except FileNotFoundError:
        pass
    private_folder(os.path.dirname(path))
    found = {account: _new_password() for account in ACCOUNTS}
    temporary = path + ".new"
    try:
        os.unlink(temporary)
    except FileNotFoundError:
        pass
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
    with os.fdopen(fd, "w", encoding="ascii") as text:
        text.write("# Accounts of the local SIP server of ./scripts/start: user id, password\n")
        for account in ACCOUNTS:
            text.write("%s %s\n" % (account, found[account]))
    os.replace(temporary, path)
    return found


# --- ports ---------------------------------------------------------------------------------

def port_free(address, port, kind):
    probe = socket.socket(socket.AF_INET, kind)
    try:
        probe.bind((address, port))
        return True
    except OSError:
        return False
    finally:
        probe.close()


def _block_free(base):
    for port in range(base, base + BLOCK):
        for address in (CLIENT_ADDRESS, SERVER_ADDRESS):
            for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
                if not port_free(address, port, kind):
                    return False
    return True


def choose_ports():
    """A block of ports free on both loopback addresses, for UDP and TCP."""
    for _ in range(50):
        base = secrets.randbelow((60000 - 20000) // BLOCK) * BLOCK + 20000
        if _block_free(base):
            return {name: base + offset for name, offset in PORT_OFFSETS.items()}
    raise LocalDefaultError("no free block of ports on the loopback addresses")


# --- the service ---------------------------------------------------------------------------

class Service:
    """Kamailio and the echo service, owned by one start command; other start commands join."""

    def __init__(self, top, env=None, state=None):
        """top: the source tree; env: the environment whose runtime folder holds the running
        service (this process's by default); state: the folder of the password file
        (top/build/local by default)."""
        self.top = top
        self.tools = os.path.join(top, "tools", "local-default")
        self.root = private_folder(runtime_root(env))
        state = state or os.path.join(top, "build", "local")
        self.password_file = os.path.join(state, "passwords")
        self.ports = None
        self.owner = False
        self._lock = None
        self._kamailio = None
        self._echo = None

    @property
    def control_socket(self):
        return os.path.join(self.root, "kamailio.ctl")

    def _log(self, name):
        return os.path.join(self.root, name + ".log")

    def open(self):
        """Starts the service, or joins the one another start command runs. True when owned."""
        self._lock = open(os.path.join(self.root, "service.lock"), "a+")
        try:
            fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EACCES):
                raise
            self._join()
            return False
        self.owner = True
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return True

    def _join(self):
        if not wait_until(lambda: os.path.exists(self._state_file()), 20, 0.2):
            raise LocalDefaultError("the local SIP server of another start command is not up")
        with open(self._state_file(), encoding="ascii") as text:
            self.ports = json.load(text)

    def _state_file(self):
        return os.path.join(self.root, "service.json")

    def _start(self):
        try:
            os.unlink(self._state_file())
        except FileNotFoundError:
            pass
        secret = passwords(self.password_file)
        for attempt in range(3):
            self.ports = choose_ports()
            if self._start_kamailio(secret) and self._start_echo():
                break
            self._stop_peers()
            if attempt == 2:
                raise LocalDefaultError("the local SIP server did not start; see %s and %s" %
                                        (self._log("kamailio"), self._log("echo")))
        temporary = self._state_file() + ".new"
        with open(temporary, "w", encoding="ascii") as text:
            json.dump(self.ports, text)
        os.replace(temporary, self._state_file())

    def _start_kamailio(self, secret):
        run = private_folder(os.path.join(self.root, "kamailio"))
        argv = [KAMAILIO, "-DD", "-E", "-f", os.path.join(self.tools, "kamailio.cfg"),
                "-Y", run, "-P", os.path.join(run, "kamailio.pid"), "-w", run,
                "-m", "16", "-M", "4",
                "-A", 'CTL_SOCKET="unix:%s"' % self.control_socket,
                "-A", 'ECHO_URI="sip:echo@%s:%d"' % (SERVER_ADDRESS, self.ports["echo"])]
        for account in ACCOUNTS:
            for protocol in ("udp", "tcp"):
                argv += ["-l", "%s:%s:%d" % (protocol, SERVER_ADDRESS, self.ports[account])]
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
        for account in ACCOUNTS:
            env["KUV_LOCAL_PASSWORD_" + account] = secret[account]
        open(self._log("kamailio"), "w").close()
        self._kamailio = start_process(argv, log=self._log("kamailio"), env=env)
        return wait_until(lambda: self._kamailio.poll() is None and self._rpc("core.version")
                          is not None, 15, 0.2)

    def _start_echo(self):
        argv = [SIPP, "-sf", os.path.join(self.tools, "echo.xml"),
                "-i", SERVER_ADDRESS, "-p", str(self.ports["echo"]),
                "-mi", SERVER_ADDRESS, "-mp", str(self.ports["echo_media"]), "-rtp_echo",
                "-ci", SERVER_ADDRESS, "-cp", str(self.ports["echo_control"]),
                "-nostdin", "-trace_msg", "-message_file", self._log("echo-messages")]
        open(self._log("echo-messages"), "w").close()
        self._echo = start_process(argv, log=self._log("echo"))
        return wait_until(lambda: self._echo.poll() is None and
                          not port_free(SERVER_ADDRESS, self.ports["echo"], socket.SOCK_DGRAM),
                          10, 0.1)

    def _rpc(self, *command):
        """A control command's answer, or None when the server does not answer it."""
        try:
            answer = subprocess.run([KAMCMD, "-s", "unix:" + self.control_socket] + list(command),
                                    capture_output=True, text=True, timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            return None
        if answer.returncode != 0 or answer.stdout.startswith("error"):
            return None
        return answer.stdout

    def binding(self, account):
        """The contact the registrar holds for the account, or None."""
        answer = self._rpc("ul.lookup", "location", "s:" + account)
        if answer is None:
            return None
        for line in answer.splitlines():
            line = line.strip()
            if line.startswith("Address:"):
                return line.split(":", 1)[1].strip()
        return None

    def echo_messages(self):
        """What the echo service received and sent so far."""
        try:
            with open(self._log("echo-messages"), encoding="latin-1") as text:
                return text.read()
        except FileNotFoundError:
            return ""

    def listening_sockets(self):
        """The addresses of every socket of the service's processes that listens or is bound."""
        pids = []
        for process in (self._kamailio, self._echo):
            if process is not None and process.poll() is None:
                pids += group_members(process.pid)
        return bound_addresses(pids)

    def _stop_peers(self):
        stop_process(self._echo)
        stop_process(self._kamailio)
        self._echo = self._kamailio = None

    def close(self):
        if self.owner:
            self._stop_peers()
            try:
                os.unlink(self._state_file())
            except FileNotFoundError:
                pass
        if self._lock is not None:
            self._lock.close()
            self._lock = None


def group_members(group):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as text:
                fields = text.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group:
            members.append(int(entry))
    return members


def _socket_inodes(pids):
    inodes = set()
    for pid in pids:
        folder = "/proc/%d/fd" % pid
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            try:
                target = os.readlink(os.path.join(folder, name))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    return inodes


def bound_addresses(pids):
    """(protocol, address, port) of the IPv4 and IPv6 sockets the processes hold, except the
    connected TCP ones (those answer a peer; they listen nowhere)."""
    inodes = _socket_inodes(pids)
    found = set()
    for protocol in ("udp", "tcp", "udp6", "tcp6"):
        try:
            with open("/proc/net/" + protocol) as table:
                rows = table.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[9] not in inodes:
                continue
            if protocol.startswith("tcp") and fields[3] != "0A":  # 0A: listening
                continue
            address, port = fields[1].split(":")
            found.add((protocol, _address_text(address), int(port, 16)))
    return sorted(found)


def _address_text(hexadecimal):
    raw = bytes.fromhex(hexadecimal)
    if len(raw) == 4:
        return socket.inet_ntop(socket.AF_INET, raw[::-1])
    words = b"".join(raw[i:i + 4][::-1] for i in range(0, 16, 4))
    return socket.inet_ntop(socket.AF_INET6, words)


def only_loopback(addresses):
    """The entries of addresses that are not on a loopback address."""
    return [entry for entry in addresses
            if not (entry[1].startswith("127.") or entry[1] == "::1")]


# --- the accounts' clients -----------------------------------------------------------------

def _link_tree(source, target):
    """target mirrors source with hard links (copies across file systems): the client takes its
    program folder from its own executable, so a symbolic link would lead back to source."""
    shutil.rmtree(target, ignore_errors=True)
    for folder, subfolders, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        destination = os.path.normpath(os.path.join(target, relative))
        os.makedirs(destination, exist_ok=True)
        for name in files:
            origin = os.path.join(folder, name)
            try:
                os.link(origin, os.path.join(destination, name))
            except OSError:
                shutil.copy2(origin, os.path.join(destination, name))


def _write_new(path, text):
    """Writes a file of its own (never through a link into build/bin)."""
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(text)


def _address_page(account):
    others = [other for other in ACCOUNTS if other != account]
    rows = ['<li>Echo service (%s)<br><a href="kuv://kuv.cmd/?cmd=SendCall?name=Echo?uri=sip:%s">'
            'Call</a></li>' % (ECHO_NUMBER, ECHO_NUMBER)]
    for other in others:
        rows.append('<li>User %s<br><a href="kuv://kuv.cmd/?cmd=SendCall?name=%s?uri=sip:%s">'
                    'Call</a></li>' % (other, other, other))
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Address book</title>\n'
            '<link rel="stylesheet" href="style.css"></head>\n<body>\n<h1>Address book</h1>\n'
            '<p>The local SIP server of the start command.</p>\n<ul>\n%s\n</ul>\n</body></html>\n'
            % "\n".join(rows))


class Account:
    """One account's program folder, settings and private folders."""

    def __init__(self, top, service, account, folder=None):
        """folder: where the account's program folder and home go (build/local/<account>)."""
        self.top = top
        self.name = account
        self.folder = folder or os.path.join(top, "build", "local", account)
        self.bin = os.path.join(self.folder, "bin")
        self.home = os.path.join(self.folder, "home")
        self.runtime = os.path.join(service.root, account)
        self.service = service

    @property
    def client(self):
        return os.path.join(self.bin, "KuvClient")

    def prepare(self, fresh_home=False):
        """Links the program folder anew and writes the account's settings into it."""
        ports = self.service.ports
        _link_tree(os.path.join(self.top, "build", "bin"), self.bin)
        _write_new(os.path.join(self.bin, "config.ini"),
                   "# Written by ./scripts/start for the local SIP server (account %s).\r\n"
                   "SIPRegServer=%s\r\nSIPProxyServer=%s\r\nSIPPort=%d\r\nRTPPort=%d\r\n"
                   % (self.name, SERVER_ADDRESS, SERVER_ADDRESS, ports[self.name],
                      ports["rtp_" + self.name]))
        _write_new(os.path.join(self.bin, "KuvClient.ini"),
                   "; Written by ./scripts/start for the local SIP server (account %s).\r\n"
                   "[KUV]\r\nid=%s\r\nuri=sip:%s@%s\r\nsipuserid=%s\r\nusedial=1\r\n"
                   % (self.name, self.name, self.name, SERVER_ADDRESS, self.name))
        _write_new(os.path.join(self.bin, "HTML", "Address.htm"), _address_page(self.name))
        if fresh_home:
            shutil.rmtree(self.home, ignore_errors=True)
        for sub in ("config", "cache", "data", "tmp"):
            private_folder(os.path.join(self.home, sub))
        private_folder(self.runtime)

    def environment(self, env):
        """The client's environment: its own runtime, configuration and temporary folders,
        with the session's bus, sound server and display still reachable."""
        env = dict(env)
        old_runtime = env.get("XDG_RUNTIME_DIR")
        if old_runtime:
            bus = os.path.join(old_runtime, "bus")
            if "DBUS_SESSION_BUS_ADDRESS" not in env and os.path.exists(bus):
                env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
            pulse = os.path.join(old_runtime, "pulse", "native")
            if "PULSE_SERVER" not in env and os.path.exists(pulse):
                env["PULSE_SERVER"] = "unix:" + pulse
            if "PIPEWIRE_RUNTIME_DIR" not in env:
                env["PIPEWIRE_RUNTIME_DIR"] = old_runtime
            wayland = env.get("WAYLAND_DISPLAY")
            if wayland and not wayland.startswith("/"):
                env["WAYLAND_DISPLAY"] = os.path.join(old_runtime, wayland)
        env.update(XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   TMPDIR=os.path.join(self.home, "tmp"))
        return env

    def in_use(self):
        return client_runs({"XDG_RUNTIME_DIR": self.runtime})


def free_account(top, service, folders=None):
    """The first account whose client does not run; folders: the folder that holds the
    accounts' folders (build/local by default)."""
    for name in ACCOUNTS:
        account = Account(top, service, name,
                          os.path.join(folders, name) if folders else None)
        if not account.in_use():
            return account
    return None


def user_settings_present(program_folder):
    """True when the program folder's config.ini names a registrar or a proxy (the adaptor's
    rule: the first line of the key that carries a value counts)."""
    path = os.path.join(program_folder, "config.ini")
    try:
        with open(path, encoding="latin-1") as text:
            lines = text.read().replace("\r\n", "\n").split("\n")
    except OSError:
        return False
    for key in ("SIPRegServer", "SIPProxyServer"):
        for line in lines:
            if not line or line[0] in "# \t":
                continue
            tokens = [token for token in line.replace("=", "\n").split("\n") if token]
            if tokens and tokens[0] == key and len(tokens) > 1:
                return True
    return False
