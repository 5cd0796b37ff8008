#!/usr/bin/env python3
"""Runs the client where there is no display: under a private Xvfb, for a bounded time.

Starts Xvfb on a free display, starts the client with the arguments given, waits until the
client signals that it is ready (the KUV_READY lock's second byte is held) or the time is up,
takes a screenshot into the output folder, ends the client and Xvfb, and prints what happened.
Exit status 0 when the client ran until it was ended, 1 otherwise.
"""
import argparse
import fcntl
import os
import signal
import struct
import subprocess
import sys
import time

F_OFD_GETLK = 36  # Linux; Python's fcntl module does not name it
FLOCK = "hhqqi4x"  # struct flock on x86-64: type, whence, start, len, pid


def session_folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "kuv")
    return os.path.join(os.environ.get("TMPDIR", "/tmp"), "kuv-%d" % os.geteuid())


def byte_held(path, byte):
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


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        xvfb.kill()
        sys.exit("unattended run: Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, WEBKIT_DISABLE_COMPOSITING_MODE="1")
    if os.geteuid() == 0:
        # The web process refuses its sandbox as root; the product never sets this itself.
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    lock = os.path.join(session_folder(), "KUV_READY.lock")
    started = time.monotonic()
    client = subprocess.Popen([options.client] + options.args, env=env)
    ready_after = None
    while time.monotonic() - started < options.seconds and client.poll() is None:
        if ready_after is None and byte_held(lock, 1):
            ready_after = time.monotonic() - started
            time.sleep(1)  # let the page paint before the picture
            break
        time.sleep(0.05)
    alive = client.poll() is None
    shot = os.path.join(options.out, "start.png")
    if alive:
        subprocess.run(["import", "-display", display, "-window", "root", shot],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        client.send_signal(signal.SIGTERM)
        try:
            client.wait(10)
        except subprocess.TimeoutExpired:
            client.kill()
            client.wait()
    xvfb.terminate()
    xvfb.wait()

    if ready_after is not None:
        print("unattended run: the client was ready after %.2f s" % ready_after)
    elif alive:
        print("unattended run: the client ran %.0f s without signalling readiness" % options.seconds)
    else:
        print("unattended run: the client ended by itself with status %s" % client.returncode)
    if alive and os.path.exists(shot):
        print("unattended run: screenshot %s" % shot)
    return 0 if alive else 1


if __name__ == "__main__":
    sys.exit(main())
