#!/usr/bin/python3
"""RAW-only photos whose picture comes from their sensor data, scanned through quenvo-cli.

DNGs made from a photograph (tests/fixtures/cfa_dng.py: real colour-filter-array data that LibRaw
decodes): one whose only embedded JPEG is a thumbnail under 50,000 bytes, one with no embedded
picture at all, one whose sensor data holds a JPEG start and end marker far enough apart to pass
for a preview, each decoded from the sensor data at half size with the orientation of the file's
Orientation tag and the picture kept as stored; one with a large embedded preview, whose preview
is exactly that of the same JPEG scanned on its own (the sensor data is never decoded); one cut
short, and one that is no RAW file LibRaw knows, each unreadable with a reason that says so.

usage: raw_sensor_data.py --cli PATH
"""
import argparse
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageChops, ImageStat

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "fixtures"))
from cfa_dng import cfa_dng  # noqa: E402

SKIPPED = 77
# The sensor's size; half size gives SENSOR_WIDTH / 2 × SENSOR_HEIGHT / 2.
SENSOR_WIDTH, SENSOR_HEIGHT = 1200, 800
# Mean difference (0..255) between a decoded preview and the photograph, brightness aside: the
# same scene gives about 3, the scene mirrored or upside down 10 and more.
MAX_SCENE_DIFFERENCE = 6


def photograph():
    """The first photograph of the fixtures' collection, or None when it cannot be had."""
    cache = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "quenvo-fixtures" / "photos"
    fetch = subprocess.run([str(HERE / "fixtures" / "fetch_photos.sh"), str(cache)], capture_output=True)
    if fetch.returncode != 0:
        return None
    photos = sorted(p for p in cache.iterdir() if p.suffix.lower() == ".jpg")
    if not photos:
        return None
    with Image.open(photos[0]) as image:
        return image.convert("RGB").resize((SENSOR_WIDTH, SENSOR_HEIGHT))


def jpeg(picture, quality):
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=quality)
    return out.getvalue()


def marker_run_pixels():
    """Sensor samples (16-bit little-endian words) that hold FF D8 FF and, 60,000 bytes later,
    FF D9: a run the embedded-JPEG search takes for a preview that does not decode."""
    start = 1000
    return [(start, 0xD8FF), (start + 1, 0x00FF), (start + 30_000, 0xD9FF)]


def scene_difference(preview, scene):
    """Mean absolute difference of the two pictures' grey levels at a small size, each first
    brought to a mean of 128 (the RAW decoder brightens automatically)."""
    size = (96, 64)
    a, b = (p.convert("L").resize(size) for p in (preview, scene))
    a = a.point(lambda v, m=ImageStat.Stat(a).mean[0]: max(0, min(255, round(v - m + 128))))
    b = b.point(lambda v, m=ImageStat.Stat(b).mean[0]: max(0, min(255, round(v - m + 128))))
    return ImageStat.Stat(ImageChops.difference(a, b)).mean[0]


def scan(cli, folder, cache):
    # LANGUAGE=en: the reasons expected below are the English ones.
    env = dict(os.environ, XDG_CACHE_HOME=cache, LANGUAGE="en")
    run = subprocess.run([cli, "scan_folder", json.dumps({"folder": str(folder)})], env=env,
                         capture_output=True)
    if run.returncode != 0:
        raise RuntimeError(f"scan failed: {run.stderr.decode(errors='replace')}")
    result = json.loads(run.stdout)
    photos = {}
    for group in result["groups"]:
        for photo in group["photos"] + group["culled"]:
            photos[photo["filename"]] = photo
    for photo in result["rejected"]:
        photos[photo["filename"]] = photo
    reasons = {os.path.basename(entry["path"]): entry["reason"] for entry in result.get("unreadable", [])}
    return photos, reasons


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    scene = photograph()
    if scene is None:
        print("skipped: the photographs cannot be fetched")
        return SKIPPED

    thumbnail = jpeg(scene.resize((256, 170)), 80)
    large = jpeg(scene, 92)
    assert len(thumbnail) < 50_000 <= len(large), (len(thumbnail), len(large))
    whole = cfa_dng(scene, thumbnail)
    half = (SENSOR_WIDTH // 2, SENSOR_HEIGHT // 2)
    # name: (DNG bytes, expected orientation or reason)
    decoded = {
        "small_preview.DNG": (cfa_dng(scene, thumbnail, orientation=6), 6),
        "no_preview.dng": (cfa_dng(scene, orientation=8), 8),
        "upright.DNG": (cfa_dng(scene, thumbnail), 1),
        "marker_run.DNG": (cfa_dng(scene, thumbnail, orientation=3, hot_pixels=marker_run_pixels()), 3),
    }
    unreadable = {
        "cut_short.DNG": (whole[:len(whole) * 2 // 3], "RAW data truncated"),
        "not_raw.NEF": (b"II*\0\x08\0\0\0" + bytes(4000), "RAW format not supported by LibRaw: "),
    }

    work = Path(tempfile.mkdtemp(prefix="quenvo-raw-"))
    failures = []
    try:
        shoot = work / "shoot"
        shoot.mkdir()
        for name, (data, _) in {**decoded, **unreadable}.items():
            (shoot / name).write_bytes(data)
        (shoot / "large_preview.DNG").write_bytes(cfa_dng(scene, large, orientation=1))
        alone = work / "alone"
        alone.mkdir()
        (alone / "large_preview.jpg").write_bytes(large)

        photos, reasons = scan(args.cli, shoot, str(work / "cache"))
        for name, (_, orientation) in decoded.items():
            photo = photos.get(name)
            if photo is None:
                failures.append(f"{name}: no record ({reasons.get(name)})")
                continue
            if photo["orientation"] != orientation:
                failures.append(f"{name}: orientation {photo['orientation']}, expected {orientation}")
            with Image.open(photo["preview_path"]) as preview:
                if preview.size != half:
                    failures.append(f"{name}: preview {preview.size}, expected {half} (stored, unturned)")
                else:
                    difference = scene_difference(preview, scene)
                    if difference > MAX_SCENE_DIFFERENCE:
                        failures.append(f"{name}: preview differs from the photograph by {difference:.1f}")
        for name, (_, reason) in unreadable.items():
            if name in photos:
                failures.append(f"{name}: recorded, expected unreadable")
            elif not reasons.get(name, "").startswith(reason):
                failures.append(f"{name}: reason {reasons.get(name)!r}, expected {reason!r}")

        # The loupe's crop of a photo decoded from its sensor data comes from that picture, turned
        # upright: its full size is the half-size picture's, sides swapped for orientation 6.
        env = dict(os.environ, XDG_CACHE_HOME=str(work / "cache"), LANGUAGE="en")
        crop_args = {"path": str(shoot / "small_preview.DNG"), "cx": 0.5, "cy": 0.5, "width": 200, "height": 100}
        run = subprocess.run([args.cli, "detail_crop", json.dumps(crop_args)], env=env, capture_output=True)
        if run.returncode != 0:
            failures.append(f"small_preview.DNG: no detail crop ({run.stdout.decode(errors='replace')})")
        else:
            crop = json.loads(run.stdout)
            if (crop["full_width"], crop["full_height"]) != (half[1], half[0]):
                failures.append(f"small_preview.DNG: crop of a {crop['full_width']}×{crop['full_height']} picture")
            with Image.open(crop["path"]) as image:
                if image.size != (200, 100):
                    failures.append(f"small_preview.DNG: crop {image.size}, expected (200, 100)")

        # A large embedded preview keeps its path: the same preview bytes as the JPEG itself.
        alone_photos, _ = scan(args.cli, alone, str(work / "cache_alone"))
        raw_photo, jpeg_photo = photos.get("large_preview.DNG"), alone_photos.get("large_preview.jpg")
        if raw_photo is None or jpeg_photo is None:
            failures.append("large_preview: no record")
        elif Path(raw_photo["preview_path"]).read_bytes() != Path(jpeg_photo["preview_path"]).read_bytes():
            failures.append("large_preview.DNG: its preview is not that of its embedded JPEG")

        for name, reason in sorted(reasons.items()):
            print(f"  unreadable {name}: {reason}")
        for failure in failures:
            print("FAIL:", failure)
        print(f"RAW sensor data: {len(decoded)} decoded, {len(unreadable)} unreadable, 1 embedded preview kept")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
