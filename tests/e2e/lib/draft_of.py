#!/usr/bin/env python3
"""Prints the draft that the program's next start would take, as its day line, a line feed and
its text: the newest whole one of FILE.tmp, FILE.new, FILE.flush and FILE (the names a draft's
write passes through, newest first). Whole means sealed: a first line "zorvik-draft LENGTH CRC"
that matches the bytes after it; FILE itself may also be a draft written before the seal.
Exits 1, printing nothing, when none is whole. With --only, FILE alone is read."""
import sys
import zlib


def unseal(data):
    seal, newline, body = data.partition(b"\n")
    parts = seal.split(b" ")
    if not newline or len(parts) != 3 or parts[0] != b"zorvik-draft":
        return None
    length, crc = parts[1], parts[2]
    if not length.isdigit() or len(crc) != 8 or crc != crc.lower():
        return None
    if int(length) != len(body) or int(crc, 16) != zlib.crc32(body):
        return None
    return body


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def main():
    args = sys.argv[1:]
    only = args[:1] == ["--only"]
    path = args[-1]
    names = [path] if only else [path + s for s in (".tmp", ".new", ".flush")] + [path]
    for name in names:
        data = read(name)
        if data is None:
            continue
        body = unseal(data)
        if body is None and name == path and data[:1].isdigit():
            body = data  # a day line first: as drafts were written before the seal
        if body is not None:
            sys.stdout.buffer.write(body)
            return 0
    return 1


sys.exit(main())
