// The 100 % loupe, the wheel zoom and the sharpness map in the real window.
//
// The shoot is two 24-megapixel JPEGs of one scene: random grey blocks (which the sharpness
// measurement sees), a one-pixel stripe pattern in green (which only a picture shown at 100 %
// keeps: the 2048-pixel preview averages it away) and gradients in red and blue (which tell where
// in the frame a region lies). The second frame is the first one blurred, so the map calls the
// left photo sharper. The journey compares what the window painted under the loupe with the
// original's pixels at the loupe's region, on both sides; zooms with the wheel at a point off the
// centre and checks that the point stays put; and shows the map with its comparison line.
//
// Writes page-loupe.png and page-sharpness-map.png.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { startApp } from "./harness.mjs";
import { decodePng } from "./png.mjs";

const WIDTH = 6000;
const HEIGHT = 4000;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "quenvo-loupe-"));
const shoot = path.join(scratch, "shoot");
fs.mkdirSync(shoot);

const python = (script, ...args) => {
  const run = spawnSync("/usr/bin/python3", ["-c", script, ...args], { encoding: "utf8", timeout: 300_000 });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
};

python(
  `
import sys, random
from PIL import Image, ImageFilter
width, height, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
random.seed(3)
blocks = Image.new('L', (width // 20, height // 20))
blocks.putdata([random.randrange(256) for _ in range(blocks.width * blocks.height)])
blocks = blocks.resize((width, height), Image.NEAREST)
red = Image.linear_gradient('L').rotate(90).resize((width, height))
blue = Image.linear_gradient('L').resize((width, height))
green = Image.new('L', (width, height))
row = Image.new('L', (width, 1)); row.putdata([40 if x % 2 == 0 else 215 for x in range(width)])
for y in range(height): green.paste(row, (0, y))
mix = Image.merge('RGB', (blocks, green, Image.blend(blue, red, 0.5)))
mix.save(folder + '/IMG_0001.jpg', quality=95, subsampling=0)
mix.filter(ImageFilter.GaussianBlur(4)).save(folder + '/IMG_0002.jpg', quality=95, subsampling=0)
`,
  String(WIDTH),
  String(HEIGHT),
  shoot,
);

// The original's pixels of `region` ({file, x, y, width, height}) as a PNG file.
const originalRegion = (region) => {
  const out = path.join(scratch, `region-${region.x}-${region.y}-${path.basename(region.file)}.png`);
  python(
    `
import sys
from PIL import Image
file, x, y, w, h, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
Image.open(file).convert('RGB').crop((x, y, x + w, y + h)).save(out)
`,
    region.file,
    String(region.x),
    String(region.y),
    String(region.width),
    String(region.height),
    out,
  );
  return decodePng(fs.readFileSync(out));
};

describe("the loupe and the sharpness map", () => {
  let app;

  before(async () => {
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    await app.click(await app.find(".lb-btn"));
    await app.waitFor(
      () =>
        document.querySelectorAll(".duel .zoom-box img").length === 2 &&
        [...document.querySelectorAll(".duel .zoom-box img")].every((i) => i.complete && i.naturalWidth > 0),
      { what: "the duel of the two frames", timeoutMs: 120_000 },
    );
  });
  after(async () => {
    await app?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  const painted = async (name) => decodePng(fs.readFileSync(await app.shot(name, 250)));

  test("key 1 shows both originals at 100 % around the same point", async (t) => {
    try {
      await loupeJourney(t);
    } finally {
      // Closed whatever the checks found, so the next journeys see the duel.
      await app.pressKeys(["1"]);
      await app.waitFor(() => document.querySelectorAll("img.loupe-picture").length === 0, {
        what: "the loupe closed",
      });
    }
  });

  const loupeJourney = async (t) => {
    const started = Date.now();
    await app.pressKeys(["1"]);
    await app.waitFor(
      () => {
        const imgs = [...document.querySelectorAll("img.loupe-picture")];
        return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0);
      },
      { what: "both loupe regions" },
    );
    t.diagnostic(
      `loupe painted ${Date.now() - started} ms after the key (both sides, WebDriver round trips included)`,
    );
    assert.match(await app.execute(() => document.querySelector(".hint").textContent), /^100 % · /);

    const layout = await app.execute(() => ({
      ratio: window.devicePixelRatio,
      inner: window.innerWidth,
      sides: [...document.querySelectorAll(".duel figure")].map((f) => {
        const box = f.querySelector(".zoom-box").getBoundingClientRect();
        const img = f.querySelector("img.loupe-picture");
        const r = img.getBoundingClientRect();
        return {
          box: { x: box.x, y: box.y, width: box.width, height: box.height },
          img: { x: r.x, y: r.y },
          src: decodeURIComponent(img.src),
        };
      }),
    }));
    const image = await painted("page-loupe");
    const scale = image.width / layout.inner;
    assert.equal(scale, 1, "the window paints one CSS pixel per screen pixel");
    const files = [path.join(shoot, "IMG_0001.jpg"), path.join(shoot, "IMG_0002.jpg")];
    layout.sides.forEach((side, i) => {
      // The crop's place in the original, from its cache name "<key>_d<x>_<y>_<w>x<h>.jpg".
      const [, cropX, cropY] = side.src.match(/_d(\d+)_(\d+)_(\d+)x(\d+)\.jpg$/).map(Number);
      // A window in the middle of the box, in screen pixels, and the same pixels of the original.
      const win = {
        x: Math.round(side.box.x + side.box.width / 2 - 80),
        y: Math.round(side.box.y + side.box.height / 2 - 50),
        width: 160,
        height: 100,
      };
      const region = {
        file: files[i],
        x: cropX + win.x - Math.round(side.img.x),
        y: cropY + win.y - Math.round(side.img.y),
        width: win.width,
        height: win.height,
      };
      // The loupe is centred on the middle of the frame.
      assert.ok(
        Math.abs(region.x + 80 - WIDTH / 2) <= 2 && Math.abs(region.y + 50 - HEIGHT / 2) <= 2,
        JSON.stringify(region),
      );
      const original = originalRegion(region);
      // Brightness is compared: the cache's JPEGs halve the colour resolution, as the previews do.
      const luma = (d, i) => 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
      let difference = 0;
      let stripes = 0;
      for (let y = 0; y < win.height; y++) {
        for (let x = 0; x < win.width; x++) {
          const s = ((win.y + y) * image.width + win.x + x) * 4;
          const o = (y * original.width + x) * 4;
          difference += Math.abs(luma(image.data, s) - luma(original.data, o));
          if (x > 0) stripes += Math.abs(image.data[s + 1] - image.data[s + 1 - 4]);
        }
      }
      // The preview enlarged instead of the original differs by about 50 on this scene.
      const mean = difference / (win.width * win.height);
      const stripeContrast = stripes / (win.height * (win.width - 1));
      t.diagnostic(
        `side ${i}: mean difference from the original ${mean.toFixed(1)}, neighbour contrast in green ${stripeContrast.toFixed(0)}`,
      );
      assert.ok(mean < 6, `side ${i}: the loupe differs from the original by ${mean.toFixed(1)} on average`);
      if (i === 0)
        assert.ok(
          stripeContrast > 100,
          `the one-pixel stripes are shown (contrast ${stripeContrast.toFixed(0)})`,
        );
    });

    // The loupe's latency as the page sees it: the command alone, median of several calls.
    const times = [];
    for (let i = 0; i < 7; i++) {
      const cx = 0.2 + 0.1 * i;
      const ms = await app.executeAsync(
        `const [path, cx, done] = arguments; const t0 = performance.now();
        window.__quenvo.invoke('detail_crop', { path, cx, cy: 0.5, width: 2400, height: 1600 }).then(() => done(performance.now() - t0), () => done(-1));`,
        files[0],
        cx,
      );
      assert.ok(ms >= 0);
      times.push(ms);
    }
    times.sort((a, b) => a - b);
    t.diagnostic(
      `detail_crop 2400×1600 on a 24 MP baseline JPEG through the bridge: median ${times[3].toFixed(0)} ms`,
    );
  };

  test("the wheel zooms both sides around the point under the pointer", async () => {
    const at = await app.execute(() => {
      const box = document.querySelector(".duel figure.left .zoom-box");
      const r = box.getBoundingClientRect();
      const point = { clientX: r.x + r.width / 2 + 100, clientY: r.y + r.height / 2 + 40 };
      box.dispatchEvent(new WheelEvent("wheel", { ...point, deltaY: -120, bubbles: true, cancelable: true }));
      return point;
    });
    assert.ok(at);
    await app.waitFor(
      () =>
        [...document.querySelectorAll(".duel .zoom-box img")].every((i) =>
          i.style.transform.includes("scale(2)"),
        ),
      { what: "both sides at zoom 2" },
    );
    // The scene point under the pointer (100, 40 from the centre) stays there: the pan is -(100, 40).
    const transforms = await app.execute(() =>
      [...document.querySelectorAll(".duel .zoom-box img")].map((i) => i.style.transform),
    );
    for (const transform of transforms) assert.match(transform, /^translate\(-100px, -40px\) scale\(2\)/);
    await app.execute(() => {
      const box = document.querySelector(".duel figure.left .zoom-box");
      for (let i = 0; i < 2; i++)
        box.dispatchEvent(new WheelEvent("wheel", { deltaY: 120, bubbles: true, cancelable: true }));
    });
    await app.waitFor(
      () =>
        [...document.querySelectorAll(".duel .zoom-box img")].every(
          (i) => !i.style.transform.includes("scale(2)"),
        ),
      { what: "both sides back at zoom 1" },
    );
  });

  test("S shows the sharpness map on both photos and says which is sharper", async () => {
    await app.pressKeys(["s"]);
    const line = await app.waitFor(
      () => {
        const maps = [...document.querySelectorAll(".sharp-map")];
        const text = document.querySelector(".sharp-compare")?.textContent ?? "";
        return (
          maps.length === 2 &&
          maps.every(
            (m) =>
              m.querySelectorAll(".tile").length === 64 && m.querySelectorAll(".tile.sharpest").length === 1,
          ) &&
          text.trim() !== "" &&
          text
        );
      },
      { what: "both maps and the comparison line", timeoutMs: 60_000 },
    );
    assert.match(line, /^左图更锐 · \d+\.\d ×$/);
    await painted("page-sharpness-map");
    await app.pressKeys(["s"]);
    await app.waitFor(
      () => document.querySelectorAll(".sharp-map").length === 0 && !document.querySelector(".sharp-compare"),
      { what: "the map hidden" },
    );
  });
});
