// People in the real window: a burst of a group shot (three people side by side, three frames; in
// the second frame the rightmost face is out of focus). The duel's two photos each get their line
// of faces ("3 人", and "脸部虚" for the frame with the soft face), E draws the three boxes on each
// side with the soft one in the warning colour where it sits in the picture, and H takes the
// 100 % loupe on both sides to the leftmost person's face, then to the next person's.
//
// Writes page-faces.png (the boxes) and page-faces-loupe.png (the loupe on a face).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { repoRoot, startApp } from "./harness.mjs";

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "quenvo-faces-"));
const shoot = path.join(scratch, "group shot");
const made = spawnSync(
  "/usr/bin/python3",
  [path.join(repoRoot, "tests/fixtures/make_group_shot.py"), shoot],
  {
    encoding: "utf8",
    timeout: 120_000,
  },
);
assert.equal(made.status, 0, made.stderr);
const manifest = JSON.parse(fs.readFileSync(path.join(shoot, "manifest.json"), "utf8"));
const WIDTH = 3600;
const HEIGHT = 1800;

const readDuel = () =>
  [...document.querySelectorAll(".duel figure")].map((f) => ({
    file: f.querySelector("figcaption .file")?.textContent.replace(/^← | →$/g, "") ?? null,
    line: f.querySelector(".faces-line")?.textContent ?? null,
    boxes: [...f.querySelectorAll(".face-box")].map((b) => {
      const layer = f.querySelector(".face-boxes").getBoundingClientRect();
      const r = b.getBoundingClientRect();
      return {
        cx: (r.x + r.width / 2 - layer.x) / layer.width,
        cy: (r.y + r.height / 2 - layer.y) / layer.height,
        warn: b.classList.contains("warn"),
        label: b.querySelector(".face-label")?.textContent ?? null,
      };
    }),
  }));

describe("faces in the duel: the line, the boxes and the loupe from face to face", () => {
  let app;

  before(async () => {
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    await app.click(await app.find(".lb-btn"));
    await app.waitFor(
      () =>
        document.querySelectorAll(".duel .zoom-box img").length === 2 &&
        [...document.querySelectorAll(".duel .zoom-box img")].every((i) => i.complete && i.naturalWidth > 0),
      { what: "the duel of the group shot", timeoutMs: 120_000 },
    );
  });
  after(async () => {
    await app?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  test("each side says how many people it shows, and which frame has a soft face", async (t) => {
    const started = Date.now();
    await app.waitFor(
      () => [...document.querySelectorAll(".duel figure")].every((f) => f.querySelector(".faces-line")),
      { what: "the faces lines on both sides", timeoutMs: 60_000 },
    );
    t.diagnostic(`faces shown ${Date.now() - started} ms after the duel was painted`);
    const duel = await app.execute(readDuel);
    const expected = (file) => (file === manifest.frames[1] ? "3 人 · 脸部虚" : "3 人");
    for (const side of duel) assert.equal(side.line, expected(side.file), JSON.stringify(duel));
    assert.ok(
      duel.some((side) => side.file === manifest.frames[1]),
      `the soft frame is in the first duel: ${JSON.stringify(duel)}`,
    );
    // Screen readers hear the line with the picture.
    const described = await app.execute(() =>
      [...document.querySelectorAll(".duel figure")].map((f) => {
        const id = f.querySelector("[aria-describedby]")?.getAttribute("aria-describedby") ?? "";
        return id.split(" ").some((part) => document.getElementById(part)?.classList.contains("faces-line"));
      }),
    );
    assert.deepEqual(described, [true, true]);
  });

  test("E draws every face where it is, the soft one in the warning colour", async () => {
    await app.pressKeys(["e"]);
    await app.waitFor(() => document.querySelectorAll(".duel .face-box").length === 6, { what: "six boxes" });
    const duel = await app.execute(readDuel);
    await app.screenshot("page-faces");
    for (const side of duel) {
      assert.equal(side.boxes.length, 3);
      side.boxes.forEach((box, person) => {
        const [cx, cy, w, h] = manifest.people[person];
        assert.ok(
          Math.abs(box.cx - cx) < w / 2 && Math.abs(box.cy - cy) < h / 2,
          `${side.file} face ${person} at ${box.cx.toFixed(3)}, ${box.cy.toFixed(3)}; drawn by hand at ${cx.toFixed(3)}, ${cy.toFixed(3)}`,
        );
        const soft = side.file === manifest.frames[1] && person === 2;
        assert.equal(box.warn, soft, `${side.file} face ${person}`);
        assert.equal(box.label, soft ? "虚" : null);
      });
    }
    await app.pressKeys(["e"]);
    await app.waitFor(() => document.querySelectorAll(".duel .face-box").length === 0, {
      what: "the boxes gone",
    });
  });

  test("H takes the loupe on both sides to one person's face after another", async () => {
    // Where the middle of each side's box falls in the original, from the crop's place in the
    // original (its cache name "<key>_d<x>_<y>_<w>x<h>.jpg") and where the page laid it.
    const loupeCentres = () =>
      [...document.querySelectorAll(".duel figure")].map((f) => {
        const box = f.querySelector(".zoom-box").getBoundingClientRect();
        const img = f.querySelector("img.loupe-picture");
        const [, x, y] = decodeURIComponent(img.src)
          .match(/_d(\d+)_(\d+)_(\d+)x(\d+)\.jpg$/)
          .map(Number);
        const r = img.getBoundingClientRect();
        return { x: x + box.x + box.width / 2 - r.x, y: y + box.y + box.height / 2 - r.y, src: img.src };
      });
    const loupeOn = async (person, previous) => {
      await app.waitFor(
        `const before = ${JSON.stringify(previous)};
        const imgs = [...document.querySelectorAll("img.loupe-picture")];
        return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0 && !before.includes(i.src));`,
        { what: `the loupe on person ${person}` },
      );
      const centres = await app.execute(loupeCentres);
      const [cx, cy, w, h] = manifest.people[person];
      for (const c of centres) {
        assert.ok(
          Math.abs(c.x / WIDTH - cx) < w / 2 && Math.abs(c.y / HEIGHT - cy) < h / 2,
          `loupe at ${c.x.toFixed(0)}, ${c.y.toFixed(0)}; person ${person}'s face at ${(cx * WIDTH).toFixed(0)}, ${(cy * HEIGHT).toFixed(0)}`,
        );
      }
      return centres.map((c) => c.src);
    };
    try {
      await app.pressKeys(["h"]);
      let shown = await loupeOn(0, []);
      await app.screenshot("page-faces-loupe");
      await app.pressKeys(["h"]);
      shown = await loupeOn(1, shown);
      // Shift+H: back to the previous person.
      const SHIFT = "\uE008";
      await app.command("POST", "/actions", {
        actions: [
          {
            type: "key",
            id: "keyboard",
            actions: [
              { type: "keyDown", value: SHIFT },
              { type: "keyDown", value: "H" },
              { type: "keyUp", value: "H" },
              { type: "keyUp", value: SHIFT },
            ],
          },
        ],
      });
      await app.command("DELETE", "/actions");
      await loupeOn(0, shown);
    } finally {
      await app.pressKeys(["1"]);
      await app.waitFor(() => document.querySelectorAll("img.loupe-picture").length === 0, {
        what: "the loupe closed",
      });
    }
  });
});
