#!/usr/bin/env python3
"""picture-fixtures.py: the test pictures the encoders on Debian cannot make as they are.

  icc-p3 OUT                    a Display P3 ICC profile (matrix and sRGB curves, D50 PCS)
  heif-grid-rows IN OUT         a HEIF whose image grid asks for more rows of tiles than it has
  heif-size IN OUT W H          a HEIF whose primary picture says it is W x H (its grid too)
  heif-grid-size IN OUT W H     a HEIF whose image grid is W x H, its picture still saying its size
  heif-no-size IN OUT           a HEIF whose image grid says no size (its ispe property renamed)
  avif-break IN OUT             an AVIF whose AV1 data is overwritten: its boxes intact, nothing decodes
  flip IN OUT OFFSET            IN with every byte from OFFSET on turned over (XOR 0x5a)
  dng OUT [--preview JPEG] [--orientation N]
                                a DNG: a 128x96 Bayer (RGGB) mosaic, with the JPEG as its preview
                                in IFD0 (the raw data then in a SubIFD), or without one
"""
import struct
import sys


def boxes(data, start, end):
    """(type, payload start, box end) of the ISO base media boxes in data[start:end]."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind.decode("latin-1"), at + header, at + size
        at += size


def find_box(data, path, start=0, end=None):
    """Payload start and end of the box at `path` (e.g. ["meta", "idat"]); meta is a full box."""
    end = len(data) if end is None else end
    for kind, payload, box_end in boxes(data, start, end):
        if kind == path[0]:
            if len(path) == 1:
                return payload, box_end
            inner = payload + 4 if kind == "meta" else payload
            return find_box(data, path[1:], inner, box_end)
    raise SystemExit("no %s box" % "/".join(path))


def grid_descriptor(data):
    """Where the grid's descriptor lies: heif-enc keeps it in the item data box (idat)."""
    start, end = find_box(data, ["meta", "idat"])
    if end - start < 8 or data[start] != 0:
        raise SystemExit("no image grid in the idat box")
    return start


def heif_grid_rows(src, dst):
    data = bytearray(open(src, "rb").read())
    at = grid_descriptor(data)
    # version, flags, rows - 1, columns - 1: one more row than there are tiles for.
    data[at + 2] += 1
    open(dst, "wb").write(data)


def heif_size(src, dst, width, height):
    data = bytearray(open(src, "rb").read())
    at = grid_descriptor(data)
    grid_size = struct.unpack(">HH", data[at + 4:at + 8])
    if max(width, height) > 0xFFFF:
        raise SystemExit("the grid holds 16-bit sizes")
    data[at + 4:at + 8] = struct.pack(">HH", width, height)
    # The grid's ispe property (the one of the grid's own size; the tile's is larger).
    start, end = find_box(data, ["meta", "iprp", "ipco"])
    patched = 0
    for kind, payload, _ in boxes(data, start, end):
        if kind == "ispe" and struct.unpack(">II", data[payload + 4:payload + 12]) == grid_size:
            data[payload + 4:payload + 12] = struct.pack(">II", width, height)
            patched += 1
    if patched != 1:
        raise SystemExit("found %d ispe boxes of the grid's size" % patched)
    open(dst, "wb").write(data)


def grid_ispe(data):
    """Where the payload of the grid's ispe property lies (the tile's is larger)."""
    at = grid_descriptor(data)
    grid_size = struct.unpack(">HH", data[at + 4:at + 8])
    start, end = find_box(data, ["meta", "iprp", "ipco"])
    found = [payload for kind, payload, _ in boxes(data, start, end)
             if kind == "ispe" and struct.unpack(">II", data[payload + 4:payload + 12]) == grid_size]
    if len(found) != 1:
        raise SystemExit("found %d ispe boxes of the grid's size" % len(found))
    return found[0]


def heif_grid_size(src, dst, width, height):
    data = bytearray(open(src, "rb").read())
    at = grid_descriptor(data)
    data[at + 4:at + 8] = struct.pack(">HH", width, height)
    open(dst, "wb").write(data)


def heif_no_size(src, dst):
    data = bytearray(open(src, "rb").read())
    payload = grid_ispe(data)
    data[payload - 4:payload] = b"iSpe"
    open(dst, "wb").write(data)


def avif_break(src, dst):
    data = bytearray(open(src, "rb").read())
    start, end = find_box(data, ["mdat"])
    # 0xFF: every OBU header has its forbidden bit set.
    data[start:end] = b"\xff" * (end - start)
    open(dst, "wb").write(data)


def s15(value):
    return struct.pack(">i", int(round(value * 65536)))


def icc_p3(dst):
    # Display P3's primaries adapted to the D50 connection space (Bradford), and the sRGB curve
    # as a parametric curve of type 3.
    colorants = {
        b"rXYZ": (0.515102, 0.241182, -0.001050),
        b"gXYZ": (0.291965, 0.692236, 0.041882),
        b"bXYZ": (0.157153, 0.066574, 0.784378),
        b"wtpt": (0.964203, 1.0, 0.824905),
    }
    tags = []
    description = b"Display P3 (test)"
    tags.append((b"desc", b"desc" + bytes(4) + struct.pack(">I", len(description) + 1) +
                 description + b"\0" + bytes(4 + 4 + 2 + 1 + 67)))
    tags.append((b"cprt", b"text" + bytes(4) + b"No copyright\0"))
    for signature, xyz in colorants.items():
        tags.append((signature, b"XYZ " + bytes(4) + b"".join(s15(v) for v in xyz)))
    curve = b"para" + bytes(4) + struct.pack(">HH", 3, 0) + b"".join(
        s15(v) for v in (2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045))
    for signature in (b"rTRC", b"gTRC", b"bTRC"):
        tags.append((signature, curve))
    table = struct.pack(">I", len(tags))
    body = b""
    offset = 128 + 4 + 12 * len(tags)
    for signature, payload in tags:
        while (offset + len(body)) % 4:
            body += b"\0"
        table += signature + struct.pack(">II", offset + len(body), len(payload))
        body += payload
    size = 128 + len(table) + len(body)
    header = struct.pack(">I4sI4s4s4s", size, bytes(4), 0x02100000, b"mntr", b"RGB ", b"XYZ ")
    header += bytes(12) + b"acsp" + bytes(4) + bytes(4) + bytes(4) + bytes(4) + bytes(8)
    header += struct.pack(">I", 0) + s15(0.9642) + s15(1.0) + s15(0.8249) + bytes(4) + bytes(16)
    header += bytes(128 - len(header))
    open(dst, "wb").write(header + table + body)


class Tiff:
    """A little-endian TIFF written IFD by IFD; values that do not fit an entry go after it."""

    TYPES = {"BYTE": (1, "B"), "ASCII": (2, "B"), "SHORT": (3, "H"), "LONG": (4, "I"),
             "RATIONAL": (5, "II"), "SRATIONAL": (10, "ii")}

    def __init__(self):
        self.data = bytearray(b"II*\0" + bytes(4))

    def add(self, data):
        while len(self.data) % 2:
            self.data += b"\0"
        at = len(self.data)
        self.data += data
        return at

    def ifd(self, entries):
        """Writes an IFD of (tag, type, values); returns its offset. Values may be a callable
        given the IFD's offset-to-be (for offsets of data added later)."""
        entries = sorted(entries)
        while len(self.data) % 2:
            self.data += b"\0"
        at = len(self.data)
        size = 2 + 12 * len(entries) + 4
        self.data += bytes(size)
        packed = struct.pack("<H", len(entries))
        for tag, kind, values in entries:
            code, fmt = self.TYPES[kind]
            if kind == "ASCII":
                raw = values.encode() + b"\0"
                count = len(raw)
            else:
                flat = [v for value in values for v in (value if isinstance(value, tuple) else (value,))]
                raw = struct.pack("<" + fmt[0] * len(flat), *flat)
                count = len(values)
            if len(raw) <= 4:
                field = raw + bytes(4 - len(raw))
            else:
                field = struct.pack("<I", self.add(raw))
            packed += struct.pack("<HHI", tag, code, count) + field
        packed += bytes(4)
        self.data[at:at + size] = packed
        return at

    def set_first(self, offset):
        self.data[4:8] = struct.pack("<I", offset)

    def patch_long(self, ifd, tag, value):
        count = struct.unpack("<H", self.data[ifd:ifd + 2])[0]
        for i in range(count):
            entry = ifd + 2 + 12 * i
            if struct.unpack("<H", self.data[entry:entry + 2])[0] == tag:
                self.data[entry + 8:entry + 12] = struct.pack("<I", value)
                return
        raise KeyError(tag)


def dng(dst, preview=None, orientation=1):
    width, height = 128, 96
    tiff = Tiff()
    # A grey-green mosaic: mid-level samples in every colour of the RGGB pattern.
    mosaic = struct.pack("<%dH" % (width * height), *([20000] * (width * height)))
    raw_at = tiff.add(mosaic)
    camera = [
        (271, "ASCII", "Zorvan"),
        (272, "ASCII", "Test mosaic"),
        (274, "SHORT", [orientation]),
        (50706, "BYTE", [1, 4, 0, 0]),
        (50707, "BYTE", [1, 1, 0, 0]),
        (50708, "ASCII", "Zorvan Test mosaic"),
        # sRGB's XYZ-to-RGB matrix as the camera's: the mosaic's colours are taken as they are.
        (50721, "SRATIONAL", [(32404542, 10000000), (-15371385, 10000000), (-4985314, 10000000),
                              (-9692660, 10000000), (18760108, 10000000), (415560, 10000000),
                              (556434, 10000000), (-2040259, 10000000), (10572252, 10000000)]),
        (50728, "RATIONAL", [(1, 1), (1, 1), (1, 1)]),
        (50778, "SHORT", [21]),
    ]
    raw = [
        (254, "LONG", [0]),
        (256, "LONG", [width]),
        (257, "LONG", [height]),
        (258, "SHORT", [16]),
        (259, "SHORT", [1]),
        (262, "SHORT", [32803]),
        (273, "LONG", [raw_at]),
        (277, "SHORT", [1]),
        (278, "LONG", [height]),
        (279, "LONG", [len(mosaic)]),
        (284, "SHORT", [1]),
        (33421, "SHORT", [2, 2]),
        (33422, "BYTE", [0, 1, 1, 2]),
        (50717, "LONG", [65535]),
    ]
    if preview is None:
        tiff.set_first(tiff.ifd(raw + camera))
    else:
        jpeg = open(preview, "rb").read()
        jpeg_at = tiff.add(jpeg)
        pw, ph = jpeg_size(jpeg)
        raw_ifd = tiff.ifd(raw)
        first = tiff.ifd(camera + [
            (254, "LONG", [1]),
            (256, "LONG", [pw]),
            (257, "LONG", [ph]),
            (258, "SHORT", [8, 8, 8]),
            (259, "SHORT", [7]),
            (262, "SHORT", [6]),
            (273, "LONG", [jpeg_at]),
            (277, "SHORT", [3]),
            (278, "LONG", [ph]),
            (279, "LONG", [len(jpeg)]),
            (284, "SHORT", [1]),
            (330, "LONG", [raw_ifd]),
        ])
        tiff.set_first(first)
    open(dst, "wb").write(tiff.data)


def jpeg_size(jpeg):
    at = 2
    while at + 4 <= len(jpeg):
        kind = jpeg[at + 1]
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if kind in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", jpeg[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise SystemExit("no frame header in the JPEG")


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    command, args = argv[1], argv[2:]
    if command == "icc-p3":
        icc_p3(args[0])
    elif command == "heif-grid-rows":
        heif_grid_rows(args[0], args[1])
    elif command == "heif-size":
        heif_size(args[0], args[1], int(args[2]), int(args[3]))
    elif command == "heif-grid-size":
        heif_grid_size(args[0], args[1], int(args[2]), int(args[3]))
    elif command == "heif-no-size":
        heif_no_size(args[0], args[1])
    elif command == "flip":
        data = bytearray(open(args[0], "rb").read())
        for i in range(int(args[2]), len(data)):
            data[i] ^= 0x5A
        open(args[1], "wb").write(data)
    elif command == "avif-break":
        avif_break(args[0], args[1])
    elif command == "dng":
        preview, orientation = None, 1
        rest = args[1:]
        while rest:
            if rest[0] == "--preview":
                preview = rest[1]
            elif rest[0] == "--orientation":
                orientation = int(rest[1])
            else:
                raise SystemExit("unknown option " + rest[0])
            rest = rest[2:]
        dng(args[0], preview, orientation)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
