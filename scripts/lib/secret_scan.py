#!/usr/bin/env python3
"""Finds the files that hold a password in the clear: the password itself, or one of its Base64
forms - the password, or "user:password", encoded on its own (with or without padding), and the
password's characters inside any longer Base64 text, whatever the bytes before it.

As a program: secret_scan.py USER FOLDER... with the password on standard input (so it shows in
no process list); prints each file that holds a form, one per line, and exits 1 when any does,
0 when none does. Links are not followed; files that cannot be read are left out."""
import base64
import os
import sys


def _embedded_forms(secret):
    """The Base64 characters that encode the secret's bytes whatever stands before and after
    them: one text for each of the three positions a text can start at within Base64's 3-byte
    groups, without the characters that also carry neighbouring bytes."""
    forms = set()
    for offset in range(3):
        encoded = base64.b64encode(bytes(offset) + secret).decode().rstrip("=")
        first = -(-4 * offset // 3)
        last = (8 * (offset + len(secret))) // 6
        if last - first >= 8:
            forms.add(encoded[first:last])
    return forms


def secret_forms(user, password):
    """Every text that gives the password away."""
    forms = {password}
    for text in (password, "%s:%s" % (user, password)):
        encoded = base64.b64encode(text.encode()).decode()
        forms.add(encoded)
        forms.add(encoded.rstrip("="))
    forms |= _embedded_forms(password.encode())
    return forms


def files_holding(folders, forms):
    """The regular files under the folders whose bytes contain one of the forms."""
    wanted = [form.encode() for form in forms if form]
    found = []
    for folder in folders:
        for base, _, files in os.walk(folder):
            for name in files:
                path = os.path.join(base, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    with open(path, "rb") as data:
                        content = data.read()
                except OSError:
                    continue
                if any(form in content for form in wanted):
                    found.append(path)
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: secret_scan.py USER FOLDER...  (the password on standard input)")
    password = sys.stdin.readline().rstrip("\n")
    if not password:
        sys.exit("no password on standard input")
    found = files_holding(sys.argv[2:], secret_forms(sys.argv[1], password))
    for path in found:
        print(path)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
