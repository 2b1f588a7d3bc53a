#!/usr/bin/env python3
"""Renders a chart in headless Chromium and reports what the picture shows.

chart_shot.py FILE PNG WIDTH HEIGHT COLOUR...  takes a screenshot of FILE
(SVG or HTML) at WIDTH x HEIGHT into PNG and prints, for each COLOUR (six
hex digits), "COLOUR COUNT TOP": how many pixels have exactly that colour
and the topmost row holding one (-1 for none).  Exit status 77 with
"skipped: install chromium" when no browser is found (CHROMIUM, else
chromium on PATH)."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def browser():
    return os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")


def screenshot(exe, page, png, width, height):
    profile = tempfile.mkdtemp(prefix="tintl-chromium-")
    try:
        args = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--hide-scrollbars", "--force-color-profile=srgb", "--user-data-dir=" + profile,
                "--window-size=%d,%d" % (width, height), "--screenshot=" + png,
                "file://" + os.path.abspath(page)]
        # Chromium's sandbox will not start as root; users run it with one.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if r.returncode != 0 or not os.path.exists(png):
            sys.exit("chromium failed (%d): %s" % (r.returncode, r.stderr.decode(errors="replace")[-2000:]))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def read_png(path):
    """Rows of (r, g, b) tuples of an 8-bit RGB or RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(path + ": not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(path + ": not 8-bit RGB or RGBA")
    bpp = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return rows


def main():
    page, png, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    exe = browser()
    if not exe:
        print("skipped: install chromium")
        sys.exit(77)
    screenshot(exe, page, png, width, height)
    rows = read_png(png)
    print("size %d %d" % (len(rows[0]), len(rows)))
    for colour in sys.argv[5:]:
        want = tuple(bytes.fromhex(colour))
        count, top = 0, -1
        for y, row in enumerate(rows):
            n = row.count(want)
            if n and top < 0:
                top = y
            count += n
        print("%s %d %d" % (colour, count, top))


if __name__ == "__main__":
    main()
