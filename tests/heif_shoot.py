#!/usr/bin/python3
"""A HEIF shoot made with heif-enc, scanned through quenvo-cli.

The shoot: an 8-bit HEIC whose EXIF block (copied by heif-enc from its source JPEG) holds a
capture date and a rating; a 10-bit HEIF made from a 16-bit PNG; a HIF whose primary image
carries a rotation box (heif-enc writes none, so one is added to its output here), and a HEIC
with a CR3 companion. Every photo is recorded with orientation 1 (HEIF pixels come out upright),
the capture date and rating come from the EXIF block, the rotated one's preview is upright, the
10-bit one keeps its colours, and the pair keeps its RAW companion.

With --bench N the same kinds of photos, N of them at a camera's size, are scanned and decoded by
heif-convert (libheif's own decoder tool), both on two processors, and the times are printed.

usage: heif_shoot.py --cli PATH [--bench N]
"""
import argparse
import calendar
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

from PIL import Image, ImageChops

EXIF_DATE = "2021:06:07 08:09:10"
RATING = 4
WORKERS = 2


def scene(width, height, seed):
    """A landscape scene: a colour field rising to the right (red) and downwards (green), noise
    so that it is not blurry, and a white block in the top-left corner."""
    random.seed(seed)
    across = Image.linear_gradient("L").transpose(Image.Transpose.TRANSPOSE)
    down = Image.linear_gradient("L")
    noise = Image.effect_noise((width, height), 12 + seed % 5).point(lambda v: v // 4)
    red = ImageChops.add(across.resize((width, height)).point(lambda v: v * 150 // 255), noise)
    green = ImageChops.add(down.resize((width, height)).point(lambda v: v * 150 // 255), noise)
    blue = ImageChops.add(Image.new("L", (width, height), 90), noise)
    image = Image.merge("RGB", (red, green, blue))
    image.paste(Image.new("RGB", (width // 4, height // 4), (255, 255, 255)), (0, 0))
    return image


def jpeg_bytes(image, exif=None):
    out = io.BytesIO()
    image.save(out, "JPEG", quality=95, **({"exif": exif.tobytes()} if exif is not None else {}))
    return out.getvalue()


def png16_bytes(image):
    """The picture as a 16-bit RGB PNG (each 8-bit sample v becomes v × 257)."""
    width, height = image.size
    raw = bytearray()
    rgb = image.tobytes()
    for y in range(height):
        raw.append(0)
        row = rgb[y * width * 3:(y + 1) * width * 3]
        raw += b"".join(struct.pack(">H", v * 257) for v in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + \
        chunk(b"IEND", b"")


def heif_enc(source, target, *options):
    subprocess.run(["heif-enc", "-q", "80", *options, source, "-o", target], check=True, capture_output=True)


# ---- Adding a rotation box to a HEIF file --------------------------------------------------------


def children(data, start, end):
    """The boxes in data[start:end] as (type, start, size)."""
    boxes = []
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8 or at + size > end:
            raise ValueError("unexpected box layout")
        boxes.append((kind, at, size))
        at += size
    return boxes


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def shift_iloc(iloc, delta):
    """The iloc box with the file offsets of items stored in the file (not in idat) moved by delta."""
    data = bytearray(iloc)
    version = data[8]
    at = 12
    offset_size, length_size = data[at] >> 4, data[at] & 15
    base_size, index_size = data[at + 1] >> 4, (data[at + 1] & 15 if version in (1, 2) else 0)
    at += 2
    count_size = 2 if version < 2 else 4
    count = int.from_bytes(data[at:at + count_size], "big")
    at += count_size

    def shifted(position, size):
        value = int.from_bytes(data[position:position + size], "big") + delta
        data[position:position + size] = value.to_bytes(size, "big")

    for _ in range(count):
        at += count_size  # item ID
        method = 0
        if version in (1, 2):
            method = int.from_bytes(data[at:at + 2], "big") & 15
            at += 2
        at += 2  # data reference index
        base_at = at
        at += base_size
        extents = int.from_bytes(data[at:at + 2], "big")
        at += 2
        if method == 0 and base_size:
            shifted(base_at, base_size)
        for _ in range(extents):
            at += index_size
            if method == 0 and not base_size and offset_size:
                shifted(at, offset_size)
            at += offset_size + length_size
    return bytes(data)


def with_rotation(heif, quarter_turns):
    """The file with an 'irot' property (quarter turns anticlockwise) on its primary image."""
    top = children(heif, 0, len(heif))
    meta_kind, meta_at, meta_size = next(b for b in top if b[0] == b"meta")
    inner = children(heif, meta_at + 12, meta_at + meta_size)
    parts = {kind: heif[at:at + size] for kind, at, size in inner}
    pitm = parts[b"pitm"]
    primary = struct.unpack(">H", pitm[12:14])[0] if pitm[8] == 0 else struct.unpack(">I", pitm[12:16])[0]
    iprp = parts[b"iprp"]
    props = {kind: iprp[at - 0:at + size] for kind, at, size in children(iprp, 8, len(iprp))}
    ipco, ipma = props[b"ipco"], props[b"ipma"]
    index = len(children(ipco, 8, len(ipco))) + 1
    new_ipco = box(b"ipco", ipco[8:] + box(b"irot", bytes([quarter_turns])))
    version, flags = ipma[8], int.from_bytes(ipma[9:12], "big")
    if flags & 1 or index > 127:
        raise ValueError("wide property indices are not handled")
    entries = bytearray()
    at, count = 16, struct.unpack(">I", ipma[12:16])[0]
    id_size = 2 if version < 1 else 4
    for _ in range(count):
        item = int.from_bytes(ipma[at:at + id_size], "big")
        associations = ipma[at + id_size]
        listed = ipma[at + id_size + 1:at + id_size + 1 + associations]
        at += id_size + 1 + associations
        if item == primary:
            listed += bytes([0x80 | index])  # essential: a reader must apply it
            associations += 1
        entries += item.to_bytes(id_size, "big") + bytes([associations]) + listed
    new_ipma = box(b"ipma", ipma[8:16] + bytes(entries))
    new_iprp = box(b"iprp", new_ipco + new_ipma)
    delta = len(new_iprp) - len(iprp)
    meta_body = b""
    for kind, at, size in inner:
        part = heif[at:at + size]
        if kind == b"iprp":
            part = new_iprp
        elif kind == b"iloc" and any(k == b"mdat" and a > meta_at for k, a, _ in top):
            part = shift_iloc(part, delta)
        meta_body += part
    new_meta = box(b"meta", heif[meta_at + 8:meta_at + 12] + meta_body)
    return heif[:meta_at] + new_meta + heif[meta_at + meta_size:]


# ---- The shoot ---------------------------------------------------------------------------------


def make_shoot(folder, work, width, height, count):
    """`count` groups of four kinds of photos; answers {file name: what to check}."""
    checks = {}
    for n in range(count):
        base = scene(width, height, 7 + n)
        exif = Image.Exif()
        exif[0x4746] = RATING
        exif[0x0132] = EXIF_DATE
        source = os.path.join(work, f"source_{n}.jpg")
        with open(source, "wb") as out:
            out.write(jpeg_bytes(base, exif))
        name = f"IMG_{4 * n + 1:04d}.HEIC"
        heif_enc(source, os.path.join(folder, name))
        checks[name] = "dated"

        deep = os.path.join(work, f"deep_{n}.png")
        with open(deep, "wb") as out:
            out.write(png16_bytes(base))
        name = f"IMG_{4 * n + 2:04d}.heif"
        heif_enc(deep, os.path.join(folder, name), "-b", "10")
        checks[name] = "deep"

        # Coded turned a quarter clockwise; the rotation box turns it back anticlockwise.
        coded = os.path.join(work, f"coded_{n}.jpg")
        with open(coded, "wb") as out:
            out.write(jpeg_bytes(base.transpose(Image.Transpose.ROTATE_270)))
        plain = os.path.join(work, f"coded_{n}.heic")
        heif_enc(coded, plain)
        with open(plain, "rb") as data:
            rotated = with_rotation(data.read(), 1)
        name = f"IMG_{4 * n + 3:04d}.hif"
        with open(os.path.join(folder, name), "wb") as out:
            out.write(rotated)
        checks[name] = "upright"

        name = f"IMG_{4 * n + 4:04d}.HEIC"
        heif_enc(source, os.path.join(folder, name))
        with open(os.path.join(folder, f"IMG_{4 * n + 4:04d}.CR3"), "wb") as out:
            out.write(box(b"ftyp", b"crx \0\0\0\1crx isom") + b"\0" * 64)
        checks[name] = "pair"
    return checks


def on_processors(count):
    chosen = set(sorted(os.sched_getaffinity(0))[:count])
    return lambda: os.sched_setaffinity(0, chosen)


def scan(cli, folder, cache):
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    start = time.monotonic()
    done = subprocess.run([cli, "scan_folder", json.dumps({"folder": folder})], env=env, capture_output=True,
                          preexec_fn=on_processors(WORKERS), timeout=1800)
    return done, time.monotonic() - start


def check(result, checks, folder, width, height):
    failures = []
    photos = {}
    for group in result["groups"]:
        for photo in group["photos"] + group["culled"]:
            photos[photo["filename"]] = photo
    for photo in result["rejected"]:
        photos[photo["filename"]] = photo
    if result["total"] != len(checks):
        failures.append(f"total {result['total']}, expected {len(checks)}")
    date = calendar.timegm(time.strptime(EXIF_DATE, "%Y:%m:%d %H:%M:%S"))
    for name, kind in sorted(checks.items()):
        photo = photos.get(name)
        if photo is None:
            failures.append(f"{name}: no record")
            continue
        if photo["orientation"] != 1:
            failures.append(f"{name}: orientation {photo['orientation']}")
        preview = Image.open(photo["preview_path"]).convert("RGB")
        landscape = preview.size[0] > preview.size[1]
        if not landscape:
            failures.append(f"{name}: preview {preview.size} is not landscape")
        # The white block: top-left corner bright, the other corners not.
        w, h = preview.size
        corners = [sum(preview.getpixel((x, y))) / 3 for x, y in
                   ((w // 16, h // 16), (w - 1 - w // 16, h // 16), (w // 16, h - 1 - h // 16), (w - 1 - w // 16, h - 1 - h // 16))]
        if corners[0] < 230 or max(corners[1:]) > 200:
            failures.append(f"{name}: not upright (corner brightness {[round(c) for c in corners]})")
        if kind in ("dated", "pair") and (photo["taken_at"] != date or photo["rating"] != RATING):
            failures.append(f"{name}: taken_at {photo['taken_at']}, rating {photo['rating']}: EXIF not read")
        if kind == "pair" and not (photo["raw_path"] or "").endswith(name[:-5] + ".CR3"):
            failures.append(f"{name}: RAW companion {photo['raw_path']}")
        if kind == "deep":
            # Colours of the 10-bit photo match its 8-bit twin's within coding losses.
            twin = photos.get(name.replace(name[4:8], f"{int(name[4:8]) - 1:04d}").replace(".heif", ".HEIC"))
            if twin:
                reference = Image.open(twin["preview_path"]).convert("RGB")
                x, y = w * 3 // 4, h // 2
                if max(abs(a - b) for a, b in zip(preview.getpixel((x, y)), reference.getpixel((x, y)))) > 24:
                    failures.append(f"{name}: colours {preview.getpixel((x, y))} vs {reference.getpixel((x, y))}")
    return failures


def bench(cli, folder, work):
    """Scan time against heif-convert decoding every file, both on two processors. heif-convert
    must write what it decodes; Y4M (the raw planes) is the cheapest output it knows."""
    files = sorted(f for f in os.listdir(folder) if f.lower().endswith((".heic", ".heif", ".hif")))
    done, scan_seconds = scan(cli, folder, os.path.join(work, "bench-cache"))
    if done.returncode != 0:
        raise RuntimeError("scan failed")
    _, warm_seconds = scan(cli, folder, os.path.join(work, "bench-cache"))
    out = os.path.join(work, "decoded")
    os.mkdir(out)
    start = time.monotonic()
    # Two at a time, like the scan's two workers.
    pending = list(files)
    running = []
    while pending or running:
        while pending and len(running) < WORKERS:
            name = pending.pop(0)
            running.append(subprocess.Popen(["heif-convert", os.path.join(folder, name),
                                             os.path.join(out, name + ".y4m")],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            preexec_fn=on_processors(WORKERS)))
        running[0].wait()
        running.pop(0)
    decode_seconds = time.monotonic() - start
    print(f"HEIF bench: {len(files)} files; quenvo-cli scan {scan_seconds:.2f} s (cached: {warm_seconds:.2f} s); "
          f"heif-convert to Y4M {decode_seconds:.2f} s; {WORKERS} processors")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--bench", type=int, default=0, help="photos of each kind at 4032 × 3024")
    args = parser.parse_args()
    if not shutil.which("heif-enc"):
        print("heif-enc is missing (libheif-examples): skipped")
        return 77
    work = tempfile.mkdtemp(prefix="quenvo-heif-")
    try:
        folder = os.path.join(work, "shoot")
        os.mkdir(folder)
        if args.bench:
            make_shoot(folder, work, 4032, 3024, args.bench)
            bench(args.cli, folder, work)
            return 0
        width, height = 1200, 800
        checks = make_shoot(folder, work, width, height, 1)
        done, seconds = scan(args.cli, folder, os.path.join(work, "cache"))
        failures = [] if done.returncode == 0 else [f"exit status {done.returncode}"]
        if done.returncode == 0:
            failures += check(json.loads(done.stdout), checks, folder, width, height)
        print(f"HEIF shoot: {len(checks)} photos scanned in {seconds:.2f} s")
        for failure in failures:
            print("FAIL:", failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
