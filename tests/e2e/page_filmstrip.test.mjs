// The whole burst in the real window: a hand-held burst of twelve frames cut from one real
// photograph (the photographs of make_shoot.py), a second apart, some frames a little shaken so
// their scores differ. The filmstrip under the duel shows all twelve; a click on the seventh makes
// it the challenger; K then 3 keeps the three best by score, which the state file says; undo
// brings the duel back; G shows four panes and Space the 100 % loupe on all of them; keeping one
// pane and leaving decides the group with it. axe-core checks the strip, the prompt and the grid.
//
// Writes page-filmstrip.png, page-keep-best-prompt.png, page-filmstrip-decided.png and
// page-compare-loupe.png.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { binary, repoRoot, startApp } from "./harness.mjs";

const FRAMES = 12;
const AXE = path.join(repoRoot, "ui/node_modules/axe-core/axe.min.js");
const STATE_FILE = ".quenvo_state.json";
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "quenvo-filmstrip-"));
const shoot = path.join(scratch, "连拍 burst");

const made = spawnSync(
  "/usr/bin/python3",
  [
    "-c",
    `
import sys, random
from datetime import datetime, timedelta
from pathlib import Path
sys.path.insert(0, sys.argv[1])
import make_shoot as ms
from PIL import ImageFilter
out, frames = Path(sys.argv[2]), int(sys.argv[3])
out.mkdir(parents=True)
source, full = ms.load_source(ms.source_photos(None)[0], [0.87], 1600)
rng = random.Random(24)
start = datetime(2024, 5, 1, 10, 0, 0)
for k in range(frames):
    framing = (0.88 + rng.uniform(-0.01, 0.01), 0.5 + rng.uniform(-0.008, 0.008), 0.5 + rng.uniform(-0.008, 0.008))
    picture = ms.crop_to(source, full, framing, False, 1600)
    shake = [0, 0.5, 0.25, 0.8, 0, 0.4, 0.15, 0.65, 0.3, 0.1, 0.9, 0.55][k % 12]
    if shake:
        picture = picture.filter(ImageFilter.GaussianBlur(shake))
    picture = ms.add_grain(picture, f"burst-{k}")
    exif = ms.exif_bytes(start + timedelta(seconds=k), None)
    (out / f"IMG_{k + 1:04d}.JPG").write_bytes(ms.jpeg_bytes(picture, 90, exif))
`,
    path.join(repoRoot, "tests/fixtures"),
    shoot,
    String(FRAMES),
  ],
  { encoding: "utf8", timeout: 300_000 },
);
assert.equal(made.status, 0, made.stderr);

// The records the window will get, through the command line with a cache of its own.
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
const scanned = JSON.parse(cli.stdout);

const readPage = () => {
  const all = (css) => [...document.querySelectorAll(css)];
  return {
    frames: all(".filmstrip-frame").map((f) => ({
      name: f.getAttribute("aria-label"),
      classes: f.className,
      current: f.getAttribute("aria-current"),
    })),
    files: all(".duel figcaption .file").map((e) => e.textContent.replace(/^← | →$/g, "")),
    loaded: all(".duel .zoom-box img").map((i) => i.complete && i.naturalWidth > 0),
    hint: document.querySelector(".hint")?.textContent ?? null,
    single: document.querySelector(".single-state span")?.textContent ?? null,
    panes: all(".compare-pane").map((p) => ({
      number: p.querySelector(".pane-number").textContent,
      file: p.querySelector(".file").textContent,
      loupe: (() => {
        const img = p.querySelector("img.loupe-picture");
        return img ? img.complete && img.naturalWidth > 0 : false;
      })(),
    })),
  };
};

describe("the filmstrip, keep the best N and the compare grid", () => {
  let app;
  const group = scanned.groups[0];

  before(async () => {
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    await app.execute(`${fs.readFileSync(AXE, "utf8")}\nreturn typeof window.axe;`);
    await app.click(await app.find(".lb-btn"));
  });
  after(async () => {
    await app?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  const pageUntil = (check, what, timeoutMs = 30_000) =>
    app.readUntil(readPage, check, what, null, timeoutMs);
  const stateFile = () => JSON.parse(fs.readFileSync(path.join(shoot, STATE_FILE), "utf8"));

  // Serious and critical findings of axe-core in the arena (the strip, the prompt, the grid); the
  // whole page is page_access's.
  const axeFindings = async (where) => {
    const found = await app.executeAsync(`const done = arguments[0];
      axe.run(document.querySelector('.arena'), { resultTypes: ['violations'] }).then(
        (r) => done(r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(' | '))),
        (e) => done(['axe-failed: ' + e]));`);
    assert.deepEqual(found, [], `${where}: axe-core found ${found.join("; ")}`);
  };

  test("the scan makes one group of twelve, every frame in the duel", () => {
    assert.equal(scanned.groups.length, 1, JSON.stringify(scanned.groups.map((g) => g.photos.length)));
    assert.equal(group.photos.length + group.culled.length, FRAMES);
    assert.equal(group.photos.length, FRAMES, "no frame is cut by score, so the seventh can duel");
  });

  test("the strip shows all twelve frames; a click on the seventh makes it the challenger", async () => {
    let p = await pageUntil(
      (q) => q.frames.length === 12 && q.loaded.length === 2 && q.loaded.every(Boolean),
      "the duel with its strip of twelve",
      120_000,
    );
    const names = p.frames.map((f) => f.name.split(" · ")[0]);
    assert.deepEqual(
      names,
      Array.from({ length: FRAMES }, (_, k) => `IMG_${String(k + 1).padStart(4, "0")}.JPG`),
      "shooting order",
    );
    assert.match(p.frames[0].name, /^IMG_0001\.JPG · 擂主 (\d+) · 评分 \1$/);
    assert.match(p.frames[1].classes, /\bchallenger\b/);
    assert.match(p.hint, /第 1 \/ 11 轮$/);
    // The thumbnails in the strip's view have loaded (those scrolled out of it load as they come).
    await app.waitFor(
      () => {
        const strip = document.querySelector(".filmstrip").getBoundingClientRect();
        const inView = [...document.querySelectorAll(".filmstrip-frame")].filter((f) => {
          const r = f.getBoundingClientRect();
          return r.left >= strip.left && r.right <= strip.right;
        });
        return (
          inView.length >= 6 &&
          inView.every((f) => {
            const i = f.querySelector("img");
            return i.complete && i.naturalWidth > 0;
          })
        );
      },
      { what: "the strip's thumbnails" },
    );
    await app.shot("page-filmstrip");
    await axeFindings("the duel with its strip");

    const seventh = (await app.findAll(".filmstrip-frame"))[6];
    await app.click(seventh);
    p = await pageUntil((q) => q.files[1] === "IMG_0007.JPG", "the seventh frame as the challenger");
    assert.equal(p.files[0], "IMG_0001.JPG", "the champion stays");
    assert.equal(p.frames[6].current, "true");
    assert.match(p.frames[6].classes, /\bchallenger\b/);
    assert.doesNotMatch(p.frames[1].classes, /\bchallenger\b/);
    assert.match(p.hint, /第 1 \/ 11 轮$/, "bringing a frame in is not a round");
  });

  test("K says what it will do; then 3 keeps the three best by score, as the state file says", async () => {
    await app.pressKeys(["k"]);
    const p = await pageUntil((q) => (q.hint ?? "").startsWith("K · "), "the keep-best prompt");
    assert.equal(p.hint, "K · 按数字 1–9：按评分保留最好的 N 张，其余放弃（本组 12 张）· 其他键取消");
    await app.shot("page-keep-best-prompt");
    await axeFindings("the keep-best prompt");

    await app.pressKeys(["3"]);
    const decided = await pageUntil((q) => q.single === "✓ 本组保留 3 张", "the group decided with three");
    assert.equal(
      decided.frames.filter((f) => /\bkept\b/.test(f.classes)).length,
      3,
      "the strip marks the three",
    );
    await app.shot("page-filmstrip-decided");
    // The three best by score, equal scores to the earlier frame (none was let go by hand).
    const best = group.photos
      .map((photo, i) => ({ photo, i }))
      .sort((a, b) => b.photo.quality.score - a.photo.quality.score || a.i - b.i)
      .slice(0, 3)
      .map(({ photo }) => photo.filename)
      .sort();
    const saved = await (async () => {
      for (let tries = 0; tries < 50; tries++) {
        try {
          const s = stateFile();
          if (s.picks.length === 3) return s;
        } catch {
          /* not written yet */
        }
        await new Promise((r) => setTimeout(r, 100));
      }
      return stateFile();
    })();
    assert.deepEqual([...saved.picks].sort(), best);
    assert.equal(saved.decided.length, FRAMES);
  });

  test("undo takes it back in one step; G shows four panes, Space the loupe on all four", async () => {
    await app.pressKeys(["u"]);
    let p = await pageUntil((q) => q.files.length === 2, "the duel again");
    assert.deepEqual(p.files, ["IMG_0001.JPG", "IMG_0007.JPG"], "the pair as it was before K");

    await app.pressKeys(["g"]);
    p = await pageUntil((q) => q.panes.length === 4, "the compare grid");
    assert.deepEqual(
      p.panes.map((x) => [x.number, x.file]),
      [
        ["1", "IMG_0001.JPG"],
        ["2", "IMG_0007.JPG"],
        ["3", "IMG_0002.JPG"],
        ["4", "IMG_0003.JPG"],
      ],
    );
    await app.pressKeys([" "]);
    p = await pageUntil((q) => q.panes.every((x) => x.loupe), "the loupe on every pane", 60_000);
    assert.match(p.hint, /^100 % · /);
    await app.shot("page-compare-loupe");
    await axeFindings("the compare grid under the loupe");

    // Pane 2 kept; leaving decides the group with it.
    await app.pressKeys(["2"]);
    p = await pageUntil((q) => (q.hint ?? "").endsWith("Esc：本组保留 1 张，其余放弃"), "the pane kept");
    await app.pressKeys(["\uE00C"]);
    await pageUntil((q) => q.single === "✓ 本组保留 1 张" && q.panes.length === 0, "the group decided");
    for (let tries = 0; tries < 50 && stateFile().picks.length !== 1; tries++)
      await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(stateFile().picks, ["IMG_0007.JPG"]);
  });
});
