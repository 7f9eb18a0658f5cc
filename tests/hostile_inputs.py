#!/usr/bin/python3
"""A folder of hostile photo files, scanned in one quenvo-cli run.

Every file is made here: video-container headers (QuickTime and MP4 boxes, RIFF/AVI chunks,
Matroska and ASF headers, a broken CR3 box tree) glued in front of a real JPEG under RAW names,
decompression bombs (huge pictures in tiny PNG, WebP, TIFF, JPEG and HEIF files), truncations,
empty files and absurd headers, next to a few good photos.

The scan must exit 0 with a result; each photo that can be read is recorded and each one that
cannot is absent (and, once the result names unreadable photos, named there with a reason). A
RAW-named video container still gives a record through its embedded JPEG, but the container is
never parsed for metadata: its capture time is the file's time, not the date in the JPEG.
Peak memory of the scan, run on two processors, stays bounded. Prints the figures.

usage: hostile_inputs.py --cli PATH [--sanitized]
"""
import argparse
import io
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
from cfa_dng import cfa_dng  # noqa: E402

# Capture date in every JPEG's EXIF block, and the file time every file gets: a record whose
# taken_at is FILE_TIME read no EXIF data.
EXIF_DATE = "2020:01:02 03:04:05"
FILE_TIME = 1_000_000_000
# The scan runs on this many processors, so the memory bound does not grow with the machine.
WORKERS = 2
# Peak resident memory allowed for the whole scan, its photo workers included: two photos at about
# 400 MB each at once, and the program itself. Not checked under the sanitizer, which keeps freed
# memory in quarantine.
MAX_PEAK_BYTES = 1_000_000_000
# A hang is a scan that takes longer than this.
TIMEOUT_SECONDS = 900

# ---- Building blocks ---------------------------------------------------------------------------


def noise_jpeg(width, height, seed, exif_date=EXIF_DATE, mode="RGB", progressive=False):
    """A JPEG of random pixels (so it is large for its size), with an EXIF date."""
    rng = random.Random(seed)
    channels = {"RGB": 3, "CMYK": 4, "L": 1}[mode]
    image = Image.frombytes(mode, (width, height), rng.randbytes(width * height * channels))
    exif = Image.Exif()
    if exif_date:
        exif[0x0132] = exif_date
    out = io.BytesIO()
    image.save(out, "JPEG", quality=92, exif=exif.tobytes(), progressive=progressive)
    return out.getvalue()


def box(kind, payload, size=None):
    """An ISO BMFF / QuickTime box, optionally with a size that lies."""
    real = 8 + len(payload)
    return struct.pack(">I", real if size is None else size) + kind + payload


def riff_chunk(kind, payload, size=None):
    real = len(payload)
    return kind + struct.pack("<I", real if size is None else size) + payload + (b"\0" if real & 1 else b"")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_file(width, height, colour, rows_data, interlace=0, bits=8, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, bits, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra + png_chunk(b"IDAT", rows_data) +
            png_chunk(b"IEND", b""))


def zero_rows_zlib(row_bytes, rows):
    """zlib data of `rows` rows of zeros, each led by filter byte 0, made without holding them."""
    packer = zlib.compressobj(9)
    row = bytes(1 + row_bytes)
    parts = [packer.compress(row) for _ in range(rows)]
    parts.append(packer.flush())
    return b"".join(parts)


def adam7_zero_rows_zlib(width, height, bytes_per_pixel):
    packer = zlib.compressobj(9)
    parts = []
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        pass_width = (width - x0 + dx - 1) // dx
        pass_height = (height - y0 + dy - 1) // dy
        if pass_width == 0 or pass_height == 0:
            continue
        row = bytes(1 + pass_width * bytes_per_pixel)
        parts.extend(packer.compress(row) for _ in range(pass_height))
    parts.append(packer.flush())
    return b"".join(parts)


def tiff_file(width, height, entries, data_blocks):
    """A little-endian TIFF: one IFD of (tag, type, count, value or block name) entries; values
    that do not fit four bytes live in `data_blocks` (name -> bytes), placed after the IFD."""
    type_size = {1: 1, 2: 1, 3: 2, 4: 4}
    ifd_at = 8
    ifd_size = 2 + 12 * len(entries) + 4
    offsets = {}
    data = b""
    for name, block in data_blocks.items():
        offsets[name] = ifd_at + ifd_size + len(data)
        data += block + (b"\0" if len(block) & 1 else b"")
    out = b"II*\0" + struct.pack("<I", ifd_at) + struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries, key=lambda e: e[0]):
        out += struct.pack("<HHI", tag, kind, count)
        if isinstance(value, str):
            out += struct.pack("<I", offsets[value])
        elif kind == 3 and count == 1:
            out += struct.pack("<HH", value, 0)
        else:
            out += struct.pack("<I", value)
    return out + struct.pack("<I", 0) + data


def palette_tiff_bomb(size):
    """A deflate-compressed palette TIFF of size × size zeros: every strip points to one block."""
    rows_per_strip = 64
    strips = (size + rows_per_strip - 1) // rows_per_strip
    strip = zlib.compress(bytes(size * rows_per_strip), 9)
    colour_map = struct.pack("<768H", *([0] * 768))
    entries = [(256, 4, 1, size), (257, 4, 1, size), (258, 3, 1, 8), (259, 3, 1, 8), (262, 3, 1, 3),
               (273, 4, strips, "offsets"), (277, 3, 1, 1), (278, 4, 1, rows_per_strip),
               (279, 4, strips, "counts"), (320, 3, 768, "colours")]
    # Offsets are filled in after the layout is known: build once to learn where the strip lands.
    probe = tiff_file(size, size, entries, {"offsets": bytes(4 * strips), "counts": bytes(4 * strips),
                                            "colours": colour_map, "strip": strip})
    strip_at = probe.index(strip)
    return tiff_file(size, size, entries, {"offsets": struct.pack(f"<{strips}I", *([strip_at] * strips)),
                                           "counts": struct.pack(f"<{strips}I", *([len(strip)] * strips)),
                                           "colours": colour_map, "strip": strip})


def plain_tiff(width, height, pixels, next_ifd_self=False):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, "bits"), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, "pixels"), (277, 3, 1, 3), (278, 4, 1, height), (279, 4, 1, len(pixels))]
    out = tiff_file(width, height, entries, {"bits": struct.pack("<3H", 8, 8, 8), "pixels": pixels})
    if next_ifd_self:  # the next-IFD pointer leads back to IFD0: a loop
        ifd_end = 8 + 2 + 12 * len(entries)
        out = out[:ifd_end] + struct.pack("<I", 8) + out[ifd_end + 4:]
    return out


class Bits:
    """A least-significant-bit-first bit writer (the order of WebP's lossless bitstream)."""

    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, bits):
        self.value |= value << self.count
        self.count += bits

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8 + 4, "little")


def lossless_webp_bomb(width, height):
    """A lossless WebP of one colour: five single-symbol prefix codes, so every pixel takes no bits
    and the file is a few dozen bytes whatever its size."""
    bits = Bits()
    bits.put(width - 1, 14)
    bits.put(height - 1, 14)
    bits.put(0, 1)  # no alpha
    bits.put(0, 3)  # version
    bits.put(0, 1)  # no transform
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    for _ in range(5):  # green, red, blue, alpha, distance: one symbol each, symbol 0
        bits.put(1, 1)  # simple code
        bits.put(0, 1)  # one symbol
        bits.put(0, 1)  # one-bit symbol
        bits.put(0, 1)  # symbol 0
    payload = b"\x2f" + bits.bytes()
    return riff("WEBP", riff_chunk(b"VP8L", payload))


def riff(form, body, size=None):
    return b"RIFF" + struct.pack("<I", 4 + len(body) if size is None else size) + form.encode() + body


def patch_jpeg_size(jpeg, width, height):
    """The JPEG with its frame header claiming another size."""
    at = 2
    while at + 4 <= len(jpeg):
        marker = jpeg[at + 1]
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            return jpeg[:at + 5] + struct.pack(">HH", height, width) + jpeg[at + 9:]
        at += 2 + length
    raise ValueError("no frame header")


def huge_jpeg(path, size):
    """A real size × size baseline JPEG, streamed through cjpeg so no picture is held here."""
    with open(path, "wb") as out:
        encoder = subprocess.Popen(["cjpeg", "-quality", "50"], stdin=subprocess.PIPE, stdout=out)
        encoder.stdin.write(b"P6\n%d %d\n255\n" % (size, size))
        row = bytes(range(256)) * (size * 3 // 256) + bytes(size * 3 % 256)
        for _ in range(size):
            encoder.stdin.write(row)
        encoder.stdin.close()
        if encoder.wait() != 0:
            raise RuntimeError("cjpeg failed")


def heif_of(jpeg_path, heif_path):
    subprocess.run(["heif-enc", "-q", "50", jpeg_path, "-o", heif_path], check=True, capture_output=True)


def patch_ispe(heif, width, height):
    at = heif.index(b"ispe")  # size(4) 'ispe' version/flags(4) width(4) height(4)
    return heif[:at + 8] + struct.pack(">II", width, height) + heif[at + 16:]


# ---- The folder ---------------------------------------------------------------------------------


def build_shoot(folder, work):
    """Writes the hostile folder; answers {file name: expectation}, expectation "record" or
    "none", names whose record must carry FILE_TIME, and {file name: reason} where the reason for
    a file without record is fixed."""
    good = noise_jpeg(640, 480, 1)  # about 150 KB: above the smallest embedded JPEG
    assert len(good) > 60_000, len(good)
    expect, file_time, reasons = {}, set(), {}

    def put(name, data, expectation, no_exif=False):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        expect[name] = expectation
        if no_exif:
            file_time.add(name)

    # Video containers in front of a JPEG, under RAW names: recorded through the embedded JPEG,
    # metadata from none of it.
    junk = bytes([0x20] * 24 + [0xFF] + [0x20] * 6 + [0xFF] * 3)
    quicktime = box(b"ftyp", b"qt  " + b"\xff\xff\xff\x20" + b"    " * 2) + \
        box(b"udta", box(b"NCHd", junk, size=0x20) + junk, size=0x4B)
    put("IMG_0001.CR3", quicktime + good, "record", no_exif=True)
    dref = box(b"dRef", b"\x80\x00\xff\xff\xff\xff\x00\x01", size=0x14)
    nested = box(b"ftyp", b"M4P \x00\xff\x02\x00\x0e\x20\x24\x20") + box(b"free", dref * 3, size=0x30)
    put("IMG_0002.NEF", box(b"ftyp", b"qt  \x00\xff\x02\x00\x0e\x97\x20\x20") + nested * 6 + good, "record",
        no_exif=True)
    mp4 = box(b"ftyp", b"isom\x00\x00\x02\x00isommp41") + box(
        b"moov", box(b"trak", box(b"mdia", box(b"hdlr", b"\0" * 8 + b"vide" + b"\xff" * 12, size=0x7FFFFFFF))))
    put("IMG_0003.CR2", mp4 + good, "record", no_exif=True)
    put("IMG_0004.MP4.NEF", box(b"ftyp", b"mp42\x00\x00\x00\x00mp42isom") +
        box(b"moov", box(b"udta", box(b"\xa9day", b"\xff" * 16, size=0xFFFFFFF0))) + good, "record", no_exif=True)
    avi = riff("AVI ", riff_chunk(b"LIST", b"hdrl" + riff_chunk(b"avih", b"\xff" * 56) +
                                  riff_chunk(b"LIST", b"strl" + riff_chunk(b"strh", b"vids" + b"\xff" * 52, size=0xFFFFFF00)),
                                  size=0x7FFFFFF0), size=0xFFFFFFF0)
    put("IMG_0005.ARW", avi + good, "record", no_exif=True)
    put("IMG_0006.ARW", riff("AVI ", riff_chunk(b"JUNK", b"\0" * 8, size=0x10) + riff_chunk(b"idx1", b"\xff" * 32)) + good,
        "record", no_exif=True)
    matroska = bytes([0x1A, 0x45, 0xDF, 0xA3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0x42, 0x82, 0x88]) + b"matroska" + bytes([0x18, 0x53, 0x80, 0x67, 0x01]) + b"\xff" * 40
    put("IMG_0007.CR3", matroska + good, "record", no_exif=True)
    asf = bytes.fromhex("3026B2758E66CF11A6D900AA0062CE6C") + b"\xff" * 14 + \
        bytes.fromhex("A1DCAB8C47A9CF118EE400C00C205365") + b"\xff" * 40
    put("IMG_0008.NEF", asf + good, "record", no_exif=True)
    # Still-image containers with broken insides: their own readers must cope.
    crx = box(b"ftyp", b"crx \x00\x00\x00\x01crx isom") + box(
        b"moov", box(b"uuid", b"\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48" +
                     box(b"CMT1", b"II*\0\x08\0\0\0\xff\xff", size=0x7FFFFFFF)))
    put("IMG_0009.CR3", crx + good, "record", no_exif=True)
    put("IMG_0010.NEF", box(b"ftyp", b"heic\x00\x00\x00\x00mif1heic") + box(b"meta", b"\0" * 4 + box(b"iinf", b"\xff" * 20, size=0xFFFF)) + good,
        "record", no_exif=True)
    put("IMG_0011.DNG", b"II*\0" + struct.pack("<I", 0x7FFFFFF0) + good, "record", no_exif=True)

    # Decompression bombs.
    put("bomb_palette.tif", palette_tiff_bomb(10954), "none")
    put("bomb_lossless.webp", lossless_webp_bomb(10954, 10954), "none")
    put("bomb_lossless_9000.webp", lossless_webp_bomb(9000, 9000), "record")  # decoded at reduced size
    put("bomb_rgb.png", png_file(10954, 10954, 2, zero_rows_zlib(10954 * 3, 10954)), "record")  # streamed
    put("bomb_interlaced.png", png_file(10954, 10954, 2, adam7_zero_rows_zlib(10954, 10954, 3), interlace=1), "none")
    huge_jpeg(os.path.join(folder, "bomb_baseline.jpg"), 10954)
    expect["bomb_baseline.jpg"] = "record"  # streamed
    small = noise_jpeg(64, 48, 2)
    put("bomb_header.jpg", patch_jpeg_size(small, 60000, 60000), "none")
    put("bomb_progressive.jpg", patch_jpeg_size(noise_jpeg(64, 48, 3, progressive=True), 12000, 12000), "none")
    put("bomb_header_raw.CR2", b"\0" * 16 + patch_jpeg_size(good, 40000, 40000), "none")
    put("bomb_strip.tif", plain_tiff(60000, 60000, bytes(64)), "none")

    # Truncations and empty files.
    put("cut_jpg.jpg", good[:len(good) // 2], "none")
    put("cut_raw.NEF", b"\0" * 64 + good[:len(good) * 3 // 4], "none")
    # A real RAW (sensor data, a small thumbnail) cut short: decoded from its sensor data in a
    # worker, it must say it is truncated.
    scene = Image.frombytes("RGB", (640, 480), random.Random(8).randbytes(640 * 480 * 3))
    dng = cfa_dng(scene, noise_jpeg(64, 48, 9))
    put("cut_sensor.DNG", dng[:len(dng) // 2], "none")
    reasons["cut_sensor.DNG"] = "RAW data truncated"
    out = io.BytesIO()
    Image.frombytes("RGB", (300, 200), random.Random(3).randbytes(180000)).save(out, "PNG")
    put("cut_png.png", out.getvalue()[:len(out.getvalue()) // 2], "none")
    out = io.BytesIO()
    Image.frombytes("RGB", (300, 200), random.Random(4).randbytes(180000)).save(out, "WEBP", quality=80)
    put("cut_webp.webp", out.getvalue()[:len(out.getvalue()) // 2], "none")
    tif = plain_tiff(300, 200, bytes(180000))
    put("cut_tif.tif", tif[:len(tif) // 2], "none")
    for extension in ("jpg", "png", "webp", "tif", "heic", "CR3", "NEF"):
        put("empty_" + extension.lower() + "." + extension, b"", "none")

    # Absurd headers and mislabelled data.
    put("zero_width.png", png_file(0, 10, 2, zero_rows_zlib(0, 10)), "none")
    put("huge_chunk.webp", riff("WEBP", riff_chunk(b"VP8 ", b"\0" * 16, size=0xFFFFFFF0)), "none")
    put("png_named.jpg", png_file(8, 8, 0, zero_rows_zlib(8, 8)), "none")
    put("cmyk.jpg", noise_jpeg(64, 48, 5, mode="CMYK"), "none")
    put("ifd_loop.tif", plain_tiff(4, 4, bytes(48), next_ifd_self=True), "record")
    exif_loop = b"Exif\0\0II*\0\x08\0\0\0\x01\0\x69\x87\x04\0\x01\0\0\0\x08\0\0\0\0\0\0\0"
    put("exif_loop.jpg", good[:2] + b"\xff\xe1" + struct.pack(">H", 2 + len(exif_loop)) + exif_loop + good[2:], "record")
    raw_profile = b"Raw profile type exif\0\0" + zlib.compress(b"\nexif\n99999999\n4578696600004949")
    put("exif_ztxt.png", png_file(8, 8, 0, zero_rows_zlib(8, 8), extra=png_chunk(b"zTXt", raw_profile)), "record")

    # HEIF: a real one, a cut one, one whose header claims 16000 × 16000.
    if shutil.which("heif-enc"):
        source = os.path.join(work, "heif_source.jpg")
        with open(source, "wb") as out:
            out.write(noise_jpeg(320, 240, 6))
        heif_path = os.path.join(work, "source.heic")
        heif_of(source, heif_path)
        with open(heif_path, "rb") as data:
            heif = data.read()
        put("good_heif.heic", heif, "record")
        put("cut_heic.heic", heif[:len(heif) // 2], "none")
        put("bomb_ispe.heic", patch_ispe(heif, 16000, 16000), "none")

    # Good photos beside them, one with a RAW companion that is a movie.
    put("good.jpg", good, "record")
    put("pair.JPG", noise_jpeg(320, 240, 7), "record")
    with open(os.path.join(folder, "pair.CR2"), "wb") as out:
        out.write(quicktime + good)
    # Not photos: a FIFO and a folder named like photos never stall or count.
    os.mkfifo(os.path.join(folder, "fifo.jpg"))
    os.mkdir(os.path.join(folder, "folder.jpg"))

    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            os.utime(path, (FILE_TIME, FILE_TIME))
    return expect, file_time, reasons


def tree_rss(root):
    """Resident bytes of a process and all its descendants (the scan and its photo workers)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    tree, grew = {root}, True
    while grew:
        more = {pid for pid, parent in parents.items() if parent in tree} - tree
        tree |= more
        grew = bool(more)
    total = 0
    for pid in tree:
        try:
            with open(f"/proc/{pid}/statm") as statm:
                total += int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except (OSError, IndexError, ValueError):
            continue
    return total


def first_processors(count):
    allowed = sorted(os.sched_getaffinity(0))
    return set(allowed[:count])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quenvo-hostile-")
    try:
        folder = os.path.join(work, "shoot")
        os.mkdir(folder)
        expect, file_time, reasons = build_shoot(folder, work)
        files_tried = len(expect)
        # LANGUAGE=en: the reasons expected below are the English ones.
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"), LANGUAGE="en")
        if args.sanitized:
            # Crashes and memory errors fail the run; leaks inside the libraries do not.
            env["ASAN_OPTIONS"] = "detect_leaks=0:allocator_may_return_null=1"
        processors = first_processors(WORKERS)
        answer_path = os.path.join(work, "answer.json")
        start = time.monotonic()
        with open(answer_path, "wb") as answer:
            scan = subprocess.Popen([args.cli, "scan_folder", json.dumps({"folder": folder})], env=env,
                                    stdout=answer, stderr=subprocess.DEVNULL,
                                    preexec_fn=lambda: os.sched_setaffinity(0, processors))
        # The scan's memory is sampled over its whole process tree (photo workers included);
        # wait4 adds the largest single process's own peak.
        tree_peak = 0
        while True:
            pid, status, usage = os.wait4(scan.pid, os.WNOHANG)
            if pid == scan.pid:
                break
            tree_peak = max(tree_peak, tree_rss(scan.pid))
            if time.monotonic() - start > TIMEOUT_SECONDS:
                scan.kill()
                os.wait4(scan.pid, 0)
                print(f"FAIL: the scan hung (over {TIMEOUT_SECONDS} s)")
                return 1
            time.sleep(0.05)
        returncode = os.waitstatus_to_exitcode(status)
        process_peak = usage.ru_maxrss * 1024
        seconds = time.monotonic() - start
        failures = []
        if returncode != 0:
            failures.append(f"exit status {returncode}")
        try:
            with open(answer_path, "rb") as answer:
                result = json.loads(answer.read())
        except ValueError:
            result = None
            failures.append("no JSON result")
        if result is not None:
            photos = {}
            for group in result["groups"]:
                for photo in group["photos"] + group["culled"]:
                    photos[photo["filename"]] = photo
            for photo in result["rejected"]:
                photos[photo["filename"]] = photo
            unreadable = {os.path.basename(entry["path"]): entry["reason"]
                          for entry in result.get("unreadable", [])}
            main_files = set(expect) | {"pair.JPG"}
            if result["total"] != len(main_files):
                failures.append(f"total {result['total']}, expected {len(main_files)}")
            for name, wanted in sorted(expect.items()):
                got = "record" if name in photos else "none"
                if got != wanted:
                    failures.append(f"{name}: {got}, expected {wanted}")
                if got == "none" and "unreadable" in result and not unreadable.get(name):
                    failures.append(f"{name}: absent without a reason")
                if name in reasons and "unreadable" in result and unreadable.get(name) != reasons[name]:
                    failures.append(f"{name}: reason {unreadable.get(name)!r}, expected {reasons[name]!r}")
                if name in file_time and name in photos and photos[name]["taken_at"] != FILE_TIME:
                    failures.append(f"{name}: taken_at {photos[name]['taken_at']} came from inside the file")
            for name in ("good.jpg", "good_heif.heic"):
                if name in photos and photos[name]["taken_at"] == FILE_TIME:
                    failures.append(f"{name}: its EXIF date was not read")
            for name, reason in sorted(unreadable.items()):
                print(f"  unreadable {name}: {reason}")
        peak = max(tree_peak, process_peak)
        if not args.sanitized and peak > MAX_PEAK_BYTES:
            failures.append(f"peak memory {peak / 1e6:.0f} MB above {MAX_PEAK_BYTES / 1e6:.0f} MB")
        print(f"hostile scan: {files_tried} files tried, exit status {returncode}, {seconds:.1f} s, "
              f"peak memory {tree_peak / 1e6:.0f} MB for the scan and its workers together "
              f"({process_peak / 1e6:.0f} MB the largest process) on {len(processors)} processors"
              f"{' (sanitizer build)' if args.sanitized else ''}")
        for failure in failures:
            print("FAIL:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
