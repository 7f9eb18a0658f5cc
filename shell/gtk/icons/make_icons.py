#!/usr/bin/env python3
"""Draws Quenvo's application icon and writes it in the five forms the program ships:
32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico.

The drawing: a dark rounded tile with an amber loupe (a ring and its handle), the tool's
"look closer and choose". Drawn once at 1024 pixels and scaled down, so every size is smooth.

usage: make_icons.py OUTPUT-DIR
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

CANVAS = 1024  # drawing size; every output is a downscale of it
GROUND = (20, 22, 26, 255)
ACCENT = (224, 160, 64, 255)
HIGHLIGHT = (245, 214, 150, 255)


def draw() -> Image.Image:
    image = Image.new("RGBA", (CANVAS, CANVAS), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)
    margin = 56
    pen.rounded_rectangle((margin, margin, CANVAS - margin, CANVAS - margin), radius=200, fill=GROUND)
    centre, radius, stroke = (450, 450), 230, 92
    pen.ellipse((centre[0] - radius, centre[1] - radius, centre[0] + radius, centre[1] + radius),
                outline=ACCENT, width=stroke)
    pen.line((640, 640, 820, 820), fill=ACCENT, width=stroke + 16)
    pen.ellipse((820 - 62, 820 - 62, 820 + 62, 820 + 62), fill=ACCENT)
    # A small glint inside the lens.
    pen.ellipse((370, 330, 430, 390), fill=HIGHLIGHT)
    return image


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    icon = draw()
    scaled = lambda size: icon.resize((size, size), Image.LANCZOS)
    scaled(32).save(out / "32x32.png")
    scaled(128).save(out / "128x128.png")
    scaled(256).save(out / "128x128@2x.png")
    scaled(1024).save(out / "icon.icns")
    scaled(256).save(out / "icon.ico", sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
