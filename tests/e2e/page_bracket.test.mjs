// An exposure bracket on the real window: a generated shoot in which one scene of three frames is
// re-exposed at 0, −2 and +2 EV and given the EXIF data a camera writes for a bracket (exiv2: the
// same second with sub-seconds, the same aperture and focal length, the compensation stepped). The
// group list and the arena's title name it "包围曝光 · 3 张", each frame shows its EV, keep-all is
// the suggested action, and A keeps all three frames. Writes bracket-arena.png to the artefacts
// folder.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { makeShoot, photosShown, startApp } from "./harness.mjs";

const SHOOT = { count: 10, size: 1200, seed: 7 };
const STATE_FILE = ".quenvo_state.json";
const ARROW_LEFT = "\uE012";
const TITLE = "包围曝光 · 3 张";
// The bracket in shooting order: the camera's usual 0, −, + sequence, 0.3 s apart.
const FRAMES = [
  { ev: 0, subsec: "00", shown: "0 EV" },
  { ev: -2, subsec: "30", shown: "\u22122 EV" },
  { ev: 2, subsec: "60", shown: "+2 EV" },
];

// Scales a JPEG's pixels by 2^ev as the camera's exposure would, keeping its EXIF data and its
// time, so that the −2 EV frame is dark and the +2 EV one is washed out.
const EXPOSE = `
import os, sys
from PIL import Image
path, ev = sys.argv[1], float(sys.argv[2])
stat = os.stat(path)
with Image.open(path) as im:
    exif = im.info.get("exif", b"")
    im.point(lambda v: min(255, round(v * 2 ** ev))).save(path, quality=92, exif=exif)
os.utime(path, (stat.st_atime, stat.st_mtime))
`;

const readPage = () => {
  const all = (css) => [...document.querySelectorAll(css)];
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  const keepAll = all(".toolbar button").find((b) => /^全要/.test(b.textContent));
  const described = keepAll?.getAttribute("aria-describedby");
  return {
    screen: ["welcome", "scanning", "main"].find((c) => document.querySelector(`#root > .${c}`)) ?? null,
    rows: all(".group-item").map((r) => ({
      label: r.querySelector(".label").textContent,
      active: r.classList.contains("active"),
      done: r.classList.contains("done"),
    })),
    reviewButton: text(".side-head button"),
    title: text(".arena-title"),
    files: all(".duel figcaption .file").map((e) => e.textContent.replace(/^← | →$/g, "")),
    evs: all(".duel figcaption .ev").map((e) => e.textContent),
    singleEv: text(".single-caption .ev"),
    single: text(".single-state span"),
    keepAllPrimary: keepAll?.classList.contains("primary") ?? null,
    keepAllDescription: described ? (document.getElementById(described)?.textContent ?? null) : null,
    loaded: all(".duel .zoom-box img").map((img) => img.complete && img.naturalWidth > 0),
  };
};

describe("an exposure bracket: its row, its title and EVs in the arena, keep the set", () => {
  let app;
  let shoot;
  let bracket; // the bracket's file names in shooting order
  before(async () => {
    let manifest;
    ({ dir: shoot, manifest } = makeShoot({
      prefix: "quenvo-bracket-",
      folderName: "bracket shoot",
      ...SHOOT,
    }));
    // A scene of exactly three sound frames becomes the bracket.
    const scene = manifest.scenes.findIndex((_, i) => {
      const frames = manifest.photos.filter((p) => p.scene === i);
      return frames.length === 3 && frames.every((p) => p.kind === "ok" && p.rating === 0);
    });
    assert.ok(scene >= 0, "the shoot has a scene of three sound frames");
    const frames = manifest.photos.filter((p) => p.scene === scene);
    bracket = frames.map((p) => p.file);
    frames.forEach((p, i) => {
      const file = path.join(shoot, p.file);
      const exposed = spawnSync("/usr/bin/python3", ["-c", EXPOSE, file, String(FRAMES[i].ev)], {
        encoding: "utf8",
      });
      assert.equal(exposed.status, 0, exposed.stderr);
      const tags = [
        `set Exif.Photo.DateTimeOriginal Ascii ${frames[0].taken_at}`,
        `set Exif.Photo.SubSecTimeOriginal Ascii ${FRAMES[i].subsec}`,
        "set Exif.Photo.FNumber Rational 80/10",
        "set Exif.Photo.FocalLength Rational 24/1",
        `set Exif.Photo.ExposureBiasValue SRational ${FRAMES[i].ev * 3}/3`,
      ];
      const exiv2 = spawnSync("exiv2", ["-k", ...tags.flatMap((m) => ["-M", m]), "mo", file], {
        encoding: "utf8",
      });
      assert.equal(exiv2.status, 0, exiv2.stderr);
    });
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
  });
  after(async () => {
    await app?.close();
    if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
  });

  const page = () => app.read(readPage);
  const pageUntil = (check, what, arg = null) => app.readUntil(readPage, check, what, arg);
  const bracketRow = (p) => p.rows.findIndex((r) => r.label.startsWith("包围曝光"));

  test('the group list names the bracket "包围曝光 · 3 张" and the arena is titled so', async () => {
    await app.click(await app.find(".lb-btn"));
    let p = await app.waitFor(
      `const p = (${readPage.toString()})(); const shown = ${photosShown.toString()};
      return p.screen === 'main' && shown(p) === ${SHOOT.count} ? p : null;`,
      { what: "the scan result", timeoutMs: 120_000 },
    );
    const row = bracketRow(p);
    assert.ok(row >= 0, `a bracket row among ${p.rows.map((r) => r.label).join(" | ")}`);
    assert.equal(p.rows[row].label, TITLE);
    assert.equal(
      p.rows.filter((r) => r.label.startsWith("包围曝光")).length,
      1,
      "one bracket, every frame in it",
    );

    // A burst (or a lone photo) has no title and suggests nothing.
    const other = row === 0 ? 1 : 0;
    await app.click((await app.findAll(".group-item"))[other]);
    p = await pageUntil((q, i) => q.rows[i]?.active, "another group", other);
    assert.equal(p.title, null);
    assert.deepEqual(p.evs, []);
    assert.notEqual(p.keepAllPrimary, true);

    await app.click((await app.findAll(".group-item"))[row]);
    p = await pageUntil((q, i) => q.rows[i]?.active && q.files.length === 2, "the bracket's duel", row);
    assert.equal(p.title, TITLE);
    assert.deepEqual(p.files, bracket.slice(0, 2), "the frames meet in shooting order");
  });

  test("each frame shows its EV; keep-all is the suggested action, and the duel still works", async () => {
    let p = await pageUntil((q) => q.loaded.length === 2 && q.loaded.every(Boolean), "both pictures");
    assert.deepEqual(p.evs, [FRAMES[0].shown, FRAMES[1].shown]);
    assert.equal(p.keepAllPrimary, true, "全要 is the primary button");
    assert.equal(p.keepAllDescription, "包围曝光：建议全部保留");
    const shot = await app.shot("bracket-arena");
    assert.ok(fs.statSync(shot).size > 0);

    // One duel step: the survivor meets the third frame, whose EV follows it.
    await app.pressKeys([ARROW_LEFT]); // keeps the 0 EV frame
    p = await pageUntil((q) => q.evs.length === 2 && q.evs[1] === "+2 EV", "the next round");
    assert.deepEqual(p.evs, [FRAMES[0].shown, FRAMES[2].shown]);
    assert.deepEqual(p.files, [bracket[0], bracket[2]]);
    await app.pressKeys(["u"]);
    await pageUntil(
      (q, want) => q.evs.join() === want,
      "the first round again",
      [FRAMES[0].shown, FRAMES[1].shown].join(),
    );
  });

  test("A keeps all three frames of the set", async () => {
    const row = bracketRow(await page());
    await app.pressKeys(["a"]);
    let p = await pageUntil((q, i) => q.rows[i]?.done, "the bracket decided", row);
    assert.equal(p.rows[row].label, `${TITLE} ✓3`);
    // The saved decisions: every frame of the set is a pick.
    const deadline = Date.now() + 20_000;
    let saved = null;
    while (Date.now() < deadline) {
      try {
        saved = JSON.parse(fs.readFileSync(path.join(shoot, STATE_FILE), "utf8"));
        if (bracket.every((f) => saved.picks.includes(f))) break;
      } catch {
        /* not written yet */
      }
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.deepEqual(
      saved?.picks.filter((f) => bracket.includes(f)),
      bracket,
      "the three frames are picks, in shooting order",
    );

    // Back on the decided bracket: its title and the shown frame's EV stay.
    await app.click((await app.findAll(".group-item"))[row]);
    p = await pageUntil((q, i) => q.rows[i]?.active && q.single !== null, "the decided view", row);
    assert.equal(p.title, TITLE);
    assert.equal(p.single, "✓ 本组保留 3 张");
    assert.equal(p.singleEv, FRAMES[0].shown);
  });
});
