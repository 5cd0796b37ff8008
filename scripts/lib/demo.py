"""The start command's demo where there is no display: the client of the local default under a
private Xvfb, driven through its own command URLs and the keys and buttons of its screens, with
what it shows checked on the server's side. Writes screenshots, the client's log and a summary
into the output folder; the summary is printed at the end."""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

from client_session import (SessionBus, VirtualDisplay, client_ready, start_process, stop_process,
                            wait_until)
from secret_scan import files_holding, secret_forms
from x_window import close_window
from local_default import (ECHO_NUMBER, LocalDefaultError, Service, bound_addresses,
                           free_account, group_members, only_loopback, passwords)

TITLE = "Orvik VoIP Software"
IN_CALL_TITLE = "In call"
CALL_SCREEN_TITLES = ("Calling", IN_CALL_TITLE)
TONE_HZ = 1000
# The steps together may take this long (a step that times out fails the demo).
TIME_LIMIT = 90
GRID_UNIT = 5
CAPTION_BAND = 22
XDOTOOL = "/usr/bin/xdotool"


class StepFailed(Exception):
    pass


class Summary:
    def __init__(self, path):
        self.path = path
        self.lines = []
        self.failed = False

    def note(self, text):
        self.lines.append(text)

    def step(self, name, ok, detail=""):
        self.note("%-4s %s%s" % ("ok" if ok else "FAIL", name, " - " + detail if detail else ""))
        if not ok:
            self.failed = True
            raise StepFailed(name)

    def write(self):
        with open(self.path, "w", encoding="utf-8") as out:
            out.write("\n".join(self.lines) + "\n")


def write_tone(path, seconds=30, rate=8000):
    """A quiet sine tone the client sends into the call (its capture device reads the file)."""
    frames = bytearray()
    for n in range(seconds * rate):
        frames += struct.pack("<h", int(8000 * math.sin(2 * math.pi * TONE_HZ * n / rate)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def tone_share(path):
    """The share of the tone's frequency in the loudest second of the heard sound (0 to 1), and
    the seconds heard."""
    try:
        with wave.open(path, "rb") as heard:
            rate = heard.getframerate()
            width = heard.getsampwidth()
            channels = heard.getnchannels()
            data = heard.readframes(heard.getnframes())
    except (OSError, EOFError, wave.Error):
        return 0.0, 0.0
    if width != 2 or rate <= 0:
        return 0.0, 0.0
    samples = struct.unpack("<%dh" % (len(data) // 2), data)[::channels]
    best = 0.0
    coefficient = 2 * math.cos(2 * math.pi * TONE_HZ / rate)
    for start in range(0, max(len(samples) - rate, 0) + 1, rate):
        window = samples[start:start + rate]
        energy = sum(s * s for s in window)
        if energy == 0:
            continue
        s1 = s2 = 0.0
        for s in window:
            s1, s2 = s + coefficient * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
        best = max(best, 2 * power / (len(window) * energy))
    return min(best, 1.0), len(samples) / rate


class Demo:
    def __init__(self, top, out, args):
        self.top = top
        self.out = out
        self.args = args
        self.summary = Summary(os.path.join(out, "summary.txt"))
        self.service = None
        self.runtime = None
        self.account = None
        self.display = None
        self.bus = None
        self.client = None
        self.env = None
        self.password = None
        self.shots = 0
        self.deadline = time.monotonic() + TIME_LIMIT

    # --- helpers ----------------------------------------------------------------------------

    def wait(self, done, seconds, step=0.05):
        """wait_until within the demo's whole time limit."""
        left = max(0.0, self.deadline - time.monotonic())
        return wait_until(done, min(seconds, left), step)

    def send(self, url):
        """One command URL through the cooperation library, from a process of its own."""
        driver = subprocess.run(
            [sys.executable, os.path.join(os.path.dirname(__file__), "command_driver.py"),
             os.path.join(self.account.bin, "libKuvCoop.so")],
            input=url + "\n", text=True, env=self.env, capture_output=True, timeout=30)
        if driver.returncode != 0:
            self.summary.step("a command reaches the client", False, driver.stderr.strip()[-300:])

    def xdotool(self, *args):
        answer = subprocess.run([XDOTOOL] + list(args), env=self.env, capture_output=True,
                                text=True, timeout=10)
        return answer.stdout if answer.returncode == 0 else None

    def window(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(title))
        return found.split()[0] if found else None

    def click(self, window, cell_x, cell_y):
        """A click at a point of a client dialog's grid: cells of 5 pixels under its caption
        band of 22."""
        x, y = int(GRID_UNIT * cell_x), int(CAPTION_BAND + GRID_UNIT * cell_y)
        moved = self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        return moved is not None

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen, or None."""
        answer = self.xdotool("getwindowgeometry", "--shell", window) or ""
        size = dict(line.split("=", 1) for line in answer.split() if "=" in line)
        try:
            return tuple(int(size[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            return None

    def screenshot(self, name):
        """The part of the screen under the client's window, with its open screens over it."""
        self.shots += 1
        path = os.path.join(self.out, "%d-%s.png" % (self.shots, name))
        window = self.window(TITLE)
        area = self.geometry(window) if window else None
        taken = self.display.screenshot(path, "root", area)
        self.summary.note("     screenshot %s" % path if taken else "     no screenshot " + name)

    def echo_saw(self, pattern, after=0):
        return re.search(pattern, self.service.echo_messages()[after:]) is not None

    # --- the steps --------------------------------------------------------------------------

    def start(self):
        # A server and folders of the demo's own: a demo never joins a running start command's
        # server, nor lends it its own, and leaves the accounts' folders of build/local alone.
        self.runtime = tempfile.mkdtemp(prefix="kuv-demo-")
        self.service = Service(self.top, env={"XDG_RUNTIME_DIR": self.runtime})
        owned = self.service.open()
        self.account = free_account(self.top, self.service,
                                    os.path.join(self.top, "build", "local", "demo"))
        if self.account is None:
            raise LocalDefaultError("the clients of both accounts run already")
        self.account.prepare(fresh_home=True)
        self.password = passwords(self.service.password_file)[self.account.name]
        self.summary.note("local SIP server %s on 127.0.0.2, account %s on SIP port %d, echo "
                          "number %s" % ("started" if owned else "joined", self.account.name,
                                         self.service.ports[self.account.name], ECHO_NUMBER))
        self.display = VirtualDisplay()
        self.bus = SessionBus(self.runtime)
        tone = os.path.join(self.out, "tone.wav")
        write_tone(tone)
        self.heard = os.path.join(self.out, "heard.wav")
        self.env = self.bus.environment(
            self.display.environment(self.account.environment(os.environ)))
        self.env.update(KUV_SOUND_CAPTURE_FILE=tone, KUV_SOUND_PLAY_FILE=self.heard)
        started = time.monotonic()
        self.client = start_process([self.account.client] + self.args,
                                    log=os.path.join(self.out, "client.log"), env=self.env)
        ready = self.wait(lambda: client_ready(self.env) or self.client.poll() is not None, 40)
        ready = ready and self.client.poll() is None
        self.summary.step("the client starts and shows its logon page", ready,
                          "ready after %.1f s" % (time.monotonic() - started) if ready else
                          "see %s/client.log" % self.out)
        time.sleep(1)
        self.screenshot("logon")

    def log_on(self):
        self.send("kuv://kuv.cmd/?cmd=Regist?id=%s?passwd=%s?auto=0" %
                  (self.account.name, self.password))
        contact = []
        bound = self.wait(lambda: contact.append(self.service.binding(self.account.name)) or
                           contact[-1] is not None, 20, 0.3)
        self.summary.step("log on as %s: the registrar holds its binding" % self.account.name,
                          bound, contact[-1] if bound else "no binding after 20 s")
        time.sleep(1)
        self.screenshot("logged-on")

    def call(self):
        start = len(self.service.echo_messages())
        self.send("kuv://kuv.cmd/?cmd=SendCall?name=Echo?uri=sip:%s" % ECHO_NUMBER)
        answered = self.wait(lambda: self.echo_saw(r"ACK sip:", start), 20, 0.2)
        self.summary.step("call the echo number %s: the echo service answers" % ECHO_NUMBER,
                          answered)
        window = []
        shown = self.wait(lambda: window.append(self.window(IN_CALL_TITLE)) or window[-1], 10, 0.3)
        self.summary.step("the in-call screen shows the connected call", bool(shown))
        self.in_call = window[-1]
        time.sleep(3)
        self.screenshot("in-call")
        self.heard_echo()

    def hold_and_resume(self):
        # Hold covers the cells (2, 18, 18, 5) of the in-call screen.
        start = len(self.service.echo_messages())
        self.click(self.in_call, 11, 20.5)
        # The echo service answers an offer it takes as a hold receive-only, others both ways.
        held = self.wait(lambda: self.echo_saw(r"a=recvonly", start), 10, 0.2)
        self.summary.step("hold: the echo service is offered a held stream", held)
        time.sleep(1)
        self.screenshot("held")
        start = len(self.service.echo_messages())
        self.click(self.in_call, 11, 20.5)
        resumed = self.wait(lambda: self.echo_saw(r"a=sendrecv", start), 10, 0.2)
        self.summary.step("resume: the stream is offered both ways again", resumed)

    def hang_up(self):
        # Disconnect covers (2, 9, 37, 8).
        start = len(self.service.echo_messages())
        self.click(self.in_call, 20.5, 13)
        ended = self.wait(lambda: self.echo_saw(r"BYE sip:", start), 10, 0.2)
        self.summary.step("hang up: BYE reaches the echo service", ended)
        open_screens = []
        closed = self.wait(lambda: not open_screens.append(
            [title for title in CALL_SCREEN_TITLES if self.window(title)]) and
            not open_screens[-1], 10, 0.3)
        self.summary.step("hang up: the call screens close", closed,
                          "still open: " + ", ".join(open_screens[-1]) if not closed else "")
        time.sleep(1)
        self.screenshot("after-call")

    def heard_echo(self):
        # Read while the call is connected: a hold restarts the playback into the file, and
        # the hold sound plays into it too.
        share, seconds = tone_share(self.heard)
        self.summary.step("the caller hears the echo of its own tone", share > 0.5,
                          "%.0f %% of the loudest second at %d Hz, %.1f s heard" %
                          (share * 100, TONE_HZ, seconds))

    def log_off(self):
        self.send("kuv://kuv.cmd/?cmd=Unregist")
        gone = self.wait(lambda: self.service.binding(self.account.name) is None, 20, 0.3)
        self.summary.step("log off: the binding is removed", gone)
        time.sleep(1)
        self.screenshot("logged-off")

    def exit(self):
        """Closes the window as the desktop's close button does: the client ends by itself."""
        window = self.window(TITLE)
        closed = window is not None and close_window(self.display.name, int(window))
        ended = closed and self.wait(lambda: self.client.poll() is not None, 20, 0.2)
        status = self.client.poll()
        self.summary.step("exit: the client ends when its window is closed", ended and status == 0,
                          "status %s" % status)

    def loopback_only(self):
        pids = group_members(self.client.pid) if self.client else []
        outside = only_loopback(self.service.listening_sockets() + bound_addresses(pids))
        self.summary.step("every socket of the server, the echo service and the client is on a "
                          "loopback address", not outside, ", ".join(
                              "%s %s:%d" % entry for entry in outside))

    def no_secret_in_files(self):
        found = files_holding((self.account.home, self.account.runtime, self.account.bin,
                               self.out, self.service.root),
                              secret_forms(self.account.name, self.password))
        self.summary.step("no file written by the client or the demo holds the password or its "
                          "Base64 form", not found, ", ".join(found))

    def stop(self):
        if self.client is not None:
            running = self.client.poll() is None
            status = stop_process(self.client)  # also what is left of its process group
            self.client = None
            if running:
                self.summary.note("     the client was ended (status %s)" % status)
        if self.bus is not None:
            self.bus.close()
            self.bus = None
        if self.display is not None:
            self.display.close()
            self.display = None
        if self.service is not None:
            self.service.close()
            self.service = None
        if self.runtime is not None:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None

    def run(self):
        """The steps in order; after a failed step the closing steps still run (each one is
        reported), unless the client did not even start."""
        steps = [self.log_on, self.call, self.hold_and_resume, self.hang_up]
        closing = [self.log_off, self.loopback_only, self.exit, self.no_secret_in_files]
        try:
            self.start()
            for step in steps:
                if not self.attempt(step):
                    break
            for step in closing:
                self.attempt(step)
        except StepFailed:
            pass
        except (LocalDefaultError, OSError, subprocess.SubprocessError) as error:
            self.summary.note("FAIL %s" % error)
            self.summary.failed = True
        finally:
            self.stop()
        self.summary.note("demo %s; summary %s" % ("FAILED" if self.summary.failed else "passed",
                                                   self.summary.path))
        self.summary.write()
        return 1 if self.summary.failed else 0

    def attempt(self, step):
        """Runs one step; False when it failed (with a screenshot of the failure)."""
        try:
            step()
            return True
        except StepFailed:
            if self.display is not None:
                self.screenshot("failure")
            return False


def run(top, out, args):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return Demo(top, out, args).run()
