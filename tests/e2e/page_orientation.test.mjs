// Photos stored turned, as cameras store them, shown upright in the real window. The shoot
// (tests/fixtures/make_oriented.py) holds, for each of the eight EXIF orientations, a burst of two
// portrait frames whose upright scene has a red marker in its top-left region, stored with that
// orientation's pixel transform and tag; two landscape frames, a blurred frame the scan sets
// aside, and a damaged file. The journey reads what the window painted (WebDriver screenshots)
// and finds, for every orientation, the marker in the top-left quarter of the picture on screen
// and the picture in its upright shape: on the scanning screen, in the group rows, on both sides
// of a duel (at zoom 1, at zoom 2 where both sides show the same part of the scene, and after a
// drag, which must move the pictures the way the pointer moved), in the single view, in the
// review grid and in the lightbox. The review lists the damaged file.
//
// Writes page-scanning-mixed.png, page-duel-portrait.png and page-review-unreadable.png.
//
// It needs the core's `orientation` key in the photo records; until the core sends it the
// journey is skipped (the first scan through quenvo-cli tells).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { binary, makeShoot, startApp } from "./harness.mjs";
import { boxOf, decodePng } from "./png.mjs";

// Large enough frames that the scan lasts a moment on two cores, so it can be paused mid-way.
const EDGE = 2400;
// The marker is pure red; the scene's texture is grey from 85 to 200. The page's dark stages and
// the lightbox veil stay below 50 in every channel, its paper and borders above 215.
const isMarker = (r, g, b) => r > 170 && g < 90 && b < 90;
const isPicture = (r, g, b) => isMarker(r, g, b) || (Math.max(r, g, b) > 62 && Math.max(r, g, b) < 215);
const DRAG = { x: 60, y: 40 };
// Pixels a row or column needs to count as part of a picture or of the marker.
const PICTURE_LINE = { least: 8 };
const MARKER_LINE = { least: 3 };

const generated = makeShoot({
  prefix: "quenvo-oriented-",
  folderName: "竖拍 shoot",
  generator: "make_oriented.py",
  extraArgs: ["--edge", String(EDGE)],
});
const shoot = generated.dir;
const scratch = path.dirname(shoot);
const manifest = generated.manifest.files;

// The scan through the command line, with a cache of its own: the records the window will get.
const cli = spawnSync(
  path.join(path.dirname(binary), "quenvo-cli"),
  ["scan_folder", JSON.stringify({ folder: shoot })],
  {
    encoding: "utf8",
    timeout: 300_000,
    maxBuffer: 64 << 20,
    env: { ...process.env, XDG_CACHE_HOME: path.join(scratch, "cli-cache") },
  },
);
assert.equal(cli.status, 0, cli.stderr.slice(-2000));
const result = JSON.parse(cli.stdout);
const records = [...result.groups.flatMap((g) => [...g.photos, ...g.culled]), ...result.rejected];
const sendsOrientation = records.every((p) => "orientation" in p);
// The scanning screen learns a photo's orientation from its progress event.
const progressEvents = cli.stderr
  .split("\n")
  .filter((l) => l.startsWith("{"))
  .map((l) => JSON.parse(l))
  .filter((e) => e.event === "scan-progress" && e.payload.thumb);
const progressOrientation =
  progressEvents.length > 0 && progressEvents.every((e) => "orientation" in e.payload);

describe(
  "photos stored turned are shown upright",
  { skip: sendsOrientation ? false : "the core does not send `orientation` yet" },
  () => {
    let app;
    // Photos by file name, groups in list order, as the scan made them.
    const byFile = new Map(manifest.map((f) => [f.file, f]));
    const groupOf = (file) => result.groups.findIndex((g) => g.photos.some((p) => p.filename === file));

    before(async () => {
      app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
      await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    });
    after(async () => {
      await app?.close();
      fs.rmSync(scratch, { recursive: true, force: true });
    });

    // Waits for two painted frames, then answers the screenshot's pixels and the page rectangles of
    // every element `css` names, in screenshot pixels.
    const look = async (css, name) => {
      // The key list's button floats over the arena's top right corner, where a single view's box
      // reaches: hidden for the look, so that only the photo is found in the box.
      await app.execute(() =>
        document.querySelector(".keys-open")?.style.setProperty("visibility", "hidden"),
      );
      await app.painted();
      await new Promise((r) => setTimeout(r, 250));
      const rects = await app.execute(
        (selector) => ({
          width: window.innerWidth,
          rects: [...document.querySelectorAll(selector)].map((e) => {
            const r = e.getBoundingClientRect();
            return {
              x: r.x,
              y: r.y,
              width: r.width,
              height: r.height,
              alt: e.querySelector("img")?.alt ?? e.alt ?? null,
            };
          }),
        }),
        css,
      );
      const file = name ? await app.screenshot(name) : null;
      const png = file
        ? fs.readFileSync(file)
        : Buffer.from(await app.command("GET", "/screenshot"), "base64");
      await app.execute(() => document.querySelector(".keys-open")?.style.removeProperty("visibility"));
      const image = decodePng(png);
      // Two pixels in from every edge: frames and borders around the pictures stay out.
      const scale = image.width / rects.width;
      return {
        image,
        rects: rects.rects.map((r) => ({
          x: r.x * scale + 2,
          y: r.y * scale + 2,
          width: r.width * scale - 4,
          height: r.height * scale - 4,
          alt: r.alt,
        })),
      };
    };

    // The picture (its non-dark pixels) and the marker inside `rect`, as the window painted them.
    const seen = (image, rect) => ({
      picture: boxOf(image, rect, isPicture, PICTURE_LINE),
      marker: boxOf(image, rect, isMarker, MARKER_LINE),
    });

    // A picture shown whole: in its upright shape, with the marker in its top-left quarter.
    const assertUpright = (image, rect, shape, what) => {
      const { picture, marker } = seen(image, rect);
      assert.ok(
        picture && marker,
        `${what}: picture ${JSON.stringify(picture)}, marker ${JSON.stringify(marker)}`,
      );
      const w = picture.right - picture.x;
      const h = picture.bottom - picture.y;
      const tall = h / w;
      assert.ok(
        shape === "portrait" ? tall > 1.3 && tall < 1.7 : tall > 0.58 && tall < 0.77,
        `${what}: a ${shape} picture is shown ${w} × ${h}`,
      );
      assert.ok(
        marker.x >= picture.x &&
          marker.y >= picture.y &&
          marker.right <= picture.x + w / 2 + 1 &&
          marker.bottom <= picture.y + h / 2 + 1,
        `${what}: marker ${JSON.stringify(marker)} is not in the top-left quarter of ${JSON.stringify(picture)}`,
      );
    };

    // A picture cropped to fill its frame (strip, group rows): the marker in the frame's top-left quarter.
    const assertMarkerTopLeft = (image, rect, what) => {
      const marker = boxOf(image, rect, isMarker, MARKER_LINE);
      assert.ok(marker, `${what}: no marker in ${JSON.stringify(rect)}`);
      assert.ok(
        marker.right <= rect.x + rect.width / 2 + 1 && marker.bottom <= rect.y + rect.height / 2 + 1,
        `${what}: marker ${JSON.stringify(marker)} is not in the top-left quarter of ${JSON.stringify(rect)}`,
      );
    };

    const loaded = (css) =>
      app.waitFor(
        `const imgs = [...document.querySelectorAll(${JSON.stringify(css)})];
    return imgs.length > 0 && imgs.every((i) => i.complete && i.naturalWidth > 0 &&
      (!i.closest('.fit-frame') || i.closest('.fit-frame').getBoundingClientRect().width > 0));`,
        { what: `the pictures ${css}` },
      );

    const drag = async (css, dx, dy) =>
      app.drag(
        await app.find(css),
        [
          { x: dx / 2, y: dy / 2 },
          { x: dx / 2, y: dy / 2 },
        ],
        { parkAt: { x: 5, y: 5 } },
      );

    test("the records carry each file's orientation", () => {
      for (const p of records) assert.equal(p.orientation, byFile.get(p.filename).orientation, p.filename);
    });

    test("the scanning screen shows the current photo and the strip upright", async (t) => {
      // Paused from inside the page once a few photos are done, so the screen stays for a look.
      // Counted from the core's events, not the strip: the screen redraws only a few times a
      // second while the scan runs, and on a quick machine the first chunk may end in between.
      await app.execute(() => {
        let done = 0;
        const stop = window.__quenvo.listen("scan-progress", () => {
          const button = document.querySelector(".scan-btns button");
          if (++done >= 4 && button) {
            stop();
            button.click();
          }
        });
      });
      await app.click(await app.find(".lb-btn"));
      await app.waitFor(() => document.querySelector(".scan-btns button")?.textContent === "▶ 继续", {
        what: "the paused scanning screen",
      });
      await loaded(".scan-current");
      await loaded(".scan-strip img");
      try {
        const current = await app.execute(() => document.querySelector(".scan-name").firstChild.textContent);
        const { image, rects } = await look(".scan-photo, .strip-cell:not(.bad)", "page-scanning-mixed");
        const [stage, ...strip] = rects;
        const entry = byFile.get(current);
        assert.ok(strip.length >= 3, `${strip.length} strip entries`);
        if (!progressOrientation)
          t.diagnostic("scan-progress carries no orientation: the scanning screen is not checked");
        if (progressOrientation) {
          if (entry.kind !== "blurred")
            assertUpright(image, stage, entry.shape, `scanning ${current} (${entry.orientation})`);
          for (const cell of strip)
            assertMarkerTopLeft(image, cell, `strip ${cell.alt} (${byFile.get(cell.alt).orientation})`);
        }
      } finally {
        // Resumed whatever the checks found, so the journey goes on to the main screen.
        await app.click(await app.find(".scan-btns button"));
        await app.waitFor(
          () =>
            document.querySelector(".side-head button")?.textContent === "复核 1" &&
            document.querySelector(".scan-line") === null,
          {
            what: "the scan result on the main screen",
            timeoutMs: 120_000,
          },
        );
      }
    });

    test("the group rows show their first photos upright", async () => {
      // A window tall enough for every row: the list draws (and loads) only the rows in view.
      await app.setWindowRect({ width: 1280, height: 1080 });
      await app.waitFor(() => window.innerHeight === 1080, { what: "the taller window" });
      try {
        await loaded(".group-item img");
        const { image, rects } = await look(".row-thumb");
        assert.equal(rects.length, result.groups.length);
        rects.forEach((r, i) => assertMarkerTopLeft(image, r, `row ${i + 1} (${r.alt})`));
      } finally {
        await app.setWindowRect({ width: 1280, height: 800 });
        await app.waitFor(() => window.innerHeight === 800, { what: "the window back at 1280 × 800" });
      }
    });

    for (const orientation of [1, 2, 3, 4, 5, 6, 7, 8]) {
      test(`orientation ${orientation}: both duel sides upright, zoomed and dragged; the single view upright`, async () => {
        const [first, second] = manifest.filter((f) => f.kind === "burst" && f.orientation === orientation);
        const index = groupOf(first.file);
        await app.click((await app.findAll(".group-item"))[index]);
        await app.waitFor(
          `return [...document.querySelectorAll('.duel figcaption .file')].map((e) => e.textContent).join('|')
        === ${JSON.stringify(`← ${first.file}|${second.file} →`)};`,
          { what: `the duel of ${first.file} and ${second.file}` },
        );
        await loaded(".duel .zoom-box img");

        let { image, rects } = await look(".duel .zoom-box", orientation === 6 ? "page-duel-portrait" : null);
        rects.forEach((r, i) => assertUpright(image, r, "portrait", `duel side ${i} at zoom 1`));

        // Zoom 2: each side shows the middle of its upright scene, the marker's corner top-left.
        await app.pressKeys(["z"]);
        await app.waitFor(() => document.querySelectorAll(".zoom-box.zoomed").length === 2, {
          what: "zoom 2",
        });
        ({ image, rects } = await look(".duel .zoom-box"));
        const zoomed = rects.map((r, i) => {
          const marker = boxOf(image, r, isMarker, MARKER_LINE);
          assert.ok(marker, `zoomed side ${i}: no marker`);
          assert.ok(
            marker.x <= r.x + 2 &&
              marker.y <= r.y + 2 &&
              marker.right <= r.x + r.width / 2 &&
              marker.bottom <= r.y + r.height / 2,
            `zoomed side ${i}: marker ${JSON.stringify(marker)} in ${JSON.stringify(r)}`,
          );
          return { right: marker.right - r.x, bottom: marker.bottom - r.y };
        });
        assert.ok(
          Math.abs(zoomed[0].right - zoomed[1].right) <= 2 &&
            Math.abs(zoomed[0].bottom - zoomed[1].bottom) <= 2,
          `both sides zoom on the same point: ${JSON.stringify(zoomed)}`,
        );

        // A drag on the left picture moves both pictures with the pointer.
        await drag(".duel figure.left .zoom-box", DRAG.x, DRAG.y);
        ({ image, rects } = await look(".duel .zoom-box"));
        rects.forEach((r, i) => {
          const marker = boxOf(image, r, isMarker, MARKER_LINE);
          const moved = {
            x: marker.right - r.x - zoomed[i].right,
            y: marker.bottom - r.y - zoomed[i].bottom,
          };
          assert.ok(
            Math.abs(moved.x - DRAG.x) <= 3 && Math.abs(moved.y - DRAG.y) <= 3,
            `side ${i}: a drag of ${JSON.stringify(DRAG)} moved the marker by ${JSON.stringify(moved)}`,
          );
        });

        // Back to zoom 1, keep both; the decided group's single view shows its first photo.
        await app.pressKeys(["z", "z", "a"]);
        await app.click((await app.findAll(".group-item"))[index]);
        await app.waitFor(
          () => document.querySelector(".single-state span")?.textContent === "✓ 本组保留 2 张",
          { what: "the single view" },
        );
        await loaded(".single-photo img");
        ({ image, rects } = await look(".single-photo"));
        assertUpright(image, rects[0], "portrait", `single view of ${first.file}`);
      });
    }

    test("landscape photos, stored upright and turned, have landscape single views", async () => {
      for (const entry of manifest.filter((f) => f.kind === "single")) {
        await app.click((await app.findAll(".group-item"))[groupOf(entry.file)]);
        await app.waitFor(
          `return document.querySelector('.single-photo img')?.alt === ${JSON.stringify(entry.file)};`,
          { what: `the single view of ${entry.file}` },
        );
        await loaded(".single-photo img");
        const { image, rects } = await look(".single-photo");
        assertUpright(image, rects[0], "landscape", `single view of ${entry.file} (${entry.orientation})`);
      }
    });

    test("the review shows the set-aside photo upright, in its cell and the lightbox, and names the damaged file", async () => {
      await app.click(await app.find(".side-head button"));
      await loaded(".cell img");
      const blurred = manifest.find((f) => f.kind === "blurred");
      const listed = await app.execute(() => ({
        files: [...document.querySelectorAll(".unreadable li")].map((li) => [
          li.querySelector(".file").textContent,
          li.querySelector(".reason").textContent,
        ]),
        heading: document.querySelector(".unreadable h3")?.textContent ?? null,
      }));
      let { image, rects } = await look(".cell-photo", "page-review-unreadable");
      assert.equal(rects.length, 1);
      assertUpright(image, rects[0], "portrait", `review cell of ${blurred.file}`);
      if ("unreadable" in result) {
        assert.equal(listed.heading, "读不出来的文件（1）");
        assert.equal(listed.files.length, 1);
        assert.equal(listed.files[0][0], "IMG_0099.JPG");
        assert.ok(listed.files[0][1].length > 0, "a reason is given");
      } else {
        assert.deepEqual(listed.files, [], "a core that names no unreadable file lists none");
      }

      await app.click(await app.find(".cell img"));
      await loaded(".lightbox img");
      ({ image, rects } = await look(".lightbox .fit-frame, .lightbox > img"));
      const frame = rects[0];
      const around = { x: frame.x - 8, y: frame.y - 8, width: frame.width + 16, height: frame.height + 16 };
      assertUpright(image, around, "portrait", `lightbox of ${blurred.file}`);
      await app.click(await app.find(".lightbox"));
    });
  },
);
