#!/usr/bin/env python3
"""mp4-spherical.py IN OUT [--stereo mono|top-bottom|left-right]: copies an MP4 whose moov box
follows its mdat (ffmpeg's default) and adds to its first video sample entry the spherical video
boxes of an equirectangular picture: sv3d (svhd, proj with prhd and equi) and, if asked, st3d.
Only moov grows, so no chunk offset moves; the sizes of the boxes around the sample entry grow
with it. Used by gen-test-media.sh for the 360-degree test film."""
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl"}
VIDEO_ENTRIES = {b"avc1", b"hvc1", b"hev1", b"mp4v", b"vp09", b"av01"}
STEREO = {"mono": 0, "top-bottom": 1, "left-right": 2}


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, payload):
    return box(kind, b"\0\0\0\0" + payload)


def spherical_boxes(stereo):
    svhd = full_box(b"svhd", b"zorvan-viewer tests\0")
    prhd = full_box(b"prhd", struct.pack(">iii", 0, 0, 0))  # yaw, pitch, roll
    equi = full_box(b"equi", struct.pack(">IIII", 0, 0, 0, 0))  # no cropping
    out = box(b"sv3d", svhd + box(b"proj", prhd + equi))
    if stereo is not None:
        out = full_box(b"st3d", bytes([STEREO[stereo]])) + out
    return out


def children(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8 or at + size > end:
            raise SystemExit("unexpected box layout")
        yield at, size, kind
        at += size


def find_entry(data, start, end, path):
    """The path of (offset) boxes down to the first video sample entry, or None."""
    for at, size, kind in children(data, start, end):
        if kind in CONTAINERS:
            found = find_entry(data, at + 8, at + size, path + [at])
            if found:
                return found
        elif kind == b"stsd":
            # Full box header (4) and entry count (4) before the entries.
            for eat, esize, ekind in children(data, at + 16, at + size):
                if ekind in VIDEO_ENTRIES:
                    return path + [at, eat]
    return None


def main():
    args = sys.argv[1:]
    stereo = None
    if "--stereo" in args:
        i = args.index("--stereo")
        stereo = args[i + 1]
        del args[i:i + 2]
    src, dst = args
    data = bytearray(open(src, "rb").read())
    path = find_entry(data, 0, len(data), [])
    if not path:
        raise SystemExit("no video sample entry")
    moov = path[0]
    mdat = next((at for at, _, kind in children(data, 0, len(data)) if kind == b"mdat"), None)
    if mdat is None or mdat > moov:
        raise SystemExit("moov must follow mdat")
    extra = spherical_boxes(stereo)
    entry = path[-1]
    entry_end = entry + struct.unpack(">I", data[entry:entry + 4])[0]
    data[entry_end:entry_end] = extra
    for at in path:  # every box from moov down to the sample entry holds the new bytes
        size = struct.unpack(">I", data[at:at + 4])[0]
        data[at:at + 4] = struct.pack(">I", size + len(extra))
    open(dst, "wb").write(data)


if __name__ == "__main__":
    main()
