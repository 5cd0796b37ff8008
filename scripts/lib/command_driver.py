#!/usr/bin/env python3
"""Hands command URLs to the running client through its cooperation library, as another program
would: command_driver.py <path of libKuvCoop.so>, one URL per line on standard input (so no URL,
which may carry a password, shows in the process list). Each call returns after the client ran
the command. The URLs are never printed."""
import ctypes
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: command_driver.py <libKuvCoop.so>  (URLs on standard input)")
    library = ctypes.CDLL(sys.argv[1])
    send = library.KuvCoopSendKuvCommand
    send.argtypes = [ctypes.c_char_p]
    send.restype = None
    for line in sys.stdin:
        url = line.strip()
        if url:
            send(url.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
