"""What the start command needs to run the client: its readiness, a private virtual display,
screenshots, and processes that end with the start command."""
import ctypes
import fcntl
import os
import signal
import struct
import subprocess
import sys
import time

F_OFD_GETLK = 36  # Linux; Python's fcntl module does not name it
FLOCK = "hhqqi4x"  # struct flock on x86-64: type, whence, start, len, pid
PR_SET_PDEATHSIG = 1


def session_folder(env=None):
    """The client's per-user folder of its lock and command socket, for an environment."""
    env = os.environ if env is None else env
    runtime = env.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "kuv")
    return os.path.join(env.get("TMPDIR", "/tmp"), "kuv-%d" % os.geteuid())


def byte_held(path, byte):
    """True while some process holds an OFD lock on that byte of the file."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return False
    try:
        probe = struct.pack(FLOCK, fcntl.F_RDLCK, os.SEEK_SET, byte, 1, 0)
        answer = fcntl.fcntl(fd, F_OFD_GETLK, probe)
        return struct.unpack(FLOCK, answer)[0] != fcntl.F_UNLCK
    finally:
        os.close(fd)


def client_runs(env=None):
    return byte_held(os.path.join(session_folder(env), "KUV_READY.lock"), 0)


def client_ready(env=None):
    return byte_held(os.path.join(session_folder(env), "KUV_READY.lock"), 1)


def wait_until(done, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(step)
    return done()


def _end_with_parent():
    # A child started here is ended when the start command goes, even by SIGKILL.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    os.setpgid(0, 0)


def start_process(argv, log=None, env=None, pass_fds=()):
    """Starts a helper in a process group of its own that ends with this process."""
    out = open(log, "ab") if log else subprocess.DEVNULL
    try:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, env=env, pass_fds=pass_fds,
                                preexec_fn=_end_with_parent)
    finally:
        if log:
            out.close()


def stop_process(process, seconds=10):
    """SIGTERM to the process group, SIGKILL after the time given; returns its status."""
    if process is None:
        return None
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)  # what is left of the group
    except (ProcessLookupError, PermissionError):
        pass
    return process.wait()


class VirtualDisplay:
    """A private Xvfb on a free display number, without TCP."""

    def __init__(self, size="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = start_process(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            stop_process(self.process)
            sys.exit("start: Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def environment(self, env):
        """The environment of a client on this display (the web view's settings for Xvfb)."""
        env = dict(env, DISPLAY=self.name, GDK_BACKEND="x11", NO_AT_BRIDGE="1", GTK_A11Y="none",
                   WEBKIT_DISABLE_COMPOSITING_MODE="1")
        env.pop("WAYLAND_DISPLAY", None)
        if os.geteuid() == 0:
            # The web process refuses its sandbox as root; the product never sets this itself.
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        return env

    def screenshot(self, path, window="root", crop=None):
        """A picture of the window, or of the part crop = (x, y, width, height) of the screen
        (which shows the dialogs over a window too)."""
        argv = ["import", "-display", self.name, "-window", window]
        if crop is not None:
            argv += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
        subprocess.run(argv + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False, timeout=20)
        return os.path.exists(path)

    def close(self):
        stop_process(self.process)


class SessionBus:
    """A private D-Bus session bus, so that nothing on the virtual display starts one of its
    own that would outlive it."""

    def __init__(self, folder):
        self.address = "unix:path=" + os.path.join(folder, "bus")
        self.process = start_process(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--address=" + self.address])
        wait_until(lambda: os.path.exists(os.path.join(folder, "bus")), 10)

    def environment(self, env):
        return dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)

    def close(self):
        stop_process(self.process)
