// Every screen fits the window, in both languages, at 1280 × 800 and at 1920 × 1080: no text is
// cut or runs over its neighbour (an ellipsis that a long file name gets by design is allowed),
// the buttons that hold one line keep to one line, and each key of the key list stays left of
// what it does. The screens: welcome, main (after a scan), the key list, the review with its
// unreadable files, and the lightbox. Writes fit-<language>-<width>x<height>-<screen>.png.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { makeShoot, startApp } from "./harness.mjs";

const SIZES = [
  [1280, 800],
  [1920, 1080],
];
const LANGUAGES = [
  { name: "zh", env: {} },
  { name: "en", env: { LANG: "en_US.UTF-8" } },
];
const KEY = { escape: "\uE00C", enter: "\uE007", right: "\uE014" };

// Page side: what does not fit on the screen as drawn now.
const misfits = () => {
  const problems = [];
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== "hidden";
  };
  const name = (el) =>
    `${el.tagName.toLowerCase()}${el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\s+/).join(".") : ""} "${el.textContent.trim().slice(0, 40)}"`;
  // Text wider than its box is cut or runs over what is beside it.
  const texts = document.querySelectorAll(
    "aside, .side-head, .toolbar, .summary, button, h2, h3, .label, .head-part, .summary span, .scan-line, .hint, .arena-title, .info-line, .faces-line, figcaption span, .keys-row dt, .keys-row dd, .finalize-reason, .export-msg, .lb-sub, .lb-meta",
  );
  for (const el of texts) {
    if (!visible(el)) continue;
    const style = getComputedStyle(el);
    if (style.textOverflow === "ellipsis") continue; // a designed cut (long file names)
    if (el.scrollWidth > el.clientWidth + 1)
      problems.push(`cut: ${name(el)} ${el.scrollWidth} > ${el.clientWidth}`);
  }
  // Buttons of one line: the panel's, the toolbar's, the finalize button.
  for (const el of document.querySelectorAll(
    ".side-head button, .toolbar button, button.export, .back-home",
  )) {
    if (!visible(el)) continue;
    const style = getComputedStyle(el);
    const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.25;
    const inner = el.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    if (inner > line * 1.5)
      problems.push(`wraps: ${name(el)} ${inner.toFixed(0)} px for lines of ${line} px`);
  }
  // A key beside what it does, never over it.
  for (const row of document.querySelectorAll(".keys-row")) {
    const dt = row.querySelector("dt");
    const dd = row.querySelector("dd");
    if (!dt || !dd || !visible(row)) continue;
    const keys = [...dt.querySelectorAll("kbd")].map((k) => k.getBoundingClientRect().right);
    const right = Math.max(dt.getBoundingClientRect().right, ...keys);
    if (right > dd.getBoundingClientRect().left + 1) problems.push(`overlaps: ${name(dt)} over ${name(dd)}`);
  }
  return problems;
};

for (const language of LANGUAGES) {
  describe(`every screen fits the window (${language.name})`, () => {
    let app;
    let shoot;
    before(async () => {
      ({ dir: shoot } = makeShoot({
        prefix: `quenvo-fit-${language.name}-`,
        folderName: "shoot",
        count: 24,
        size: 800,
        seed: 5,
      }));
      fs.writeFileSync(path.join(shoot, "IMG_9999.jpg"), "not a photo at all");
      app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot, ...language.env } });
      await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    });
    after(async () => {
      await app?.close();
      if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
    });

    const check = async (t, size, screen) => {
      const problems = await app.execute(misfits);
      await app.shot(`fit-${language.name}-${size[0]}x${size[1]}-${screen}`, 150);
      assert.deepEqual(problems, [], `${screen} at ${size.join(" × ")}`);
      t.diagnostic(`${screen} at ${size.join(" × ")}: fits`);
    };

    const resize = async ([width, height]) => {
      await app.setWindowRect({ width, height });
      await app.waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height};`, {
        what: `an inner size of ${width} × ${height}`,
      });
    };

    test("welcome", async (t) => {
      for (const size of SIZES) {
        await resize(size);
        await check(t, size, "welcome");
      }
    });

    test("main, the key list, the review and the lightbox", async (t) => {
      await app.click(await app.find(".lb-btn"));
      await app.waitFor(() => document.querySelector(".unreadable-badge") !== null, {
        what: "the end of the scan",
        timeoutMs: 120_000,
      });
      await app.waitFor(
        () =>
          [...document.querySelectorAll(".duel .zoom-box img")].every(
            (i) => i.complete && i.naturalWidth > 0,
          ),
        { what: "the duel's pictures" },
      );
      for (const size of SIZES) {
        await resize(size);
        await check(t, size, "main");
        await app.pressKeys(["?"]);
        await app.waitFor(() => document.querySelector(".keys-help") !== null, { what: "the key list" });
        await check(t, size, "keys");
        await app.pressKeys([KEY.escape]);
        await app.click(await app.find(".unreadable-badge"));
        await app.waitFor(() => document.querySelector(".rejected-view") !== null, { what: "the review" });
        await check(t, size, "review");
        await app.pressKeys([KEY.right, KEY.enter]);
        await app.waitFor(() => document.querySelector(".lightbox") !== null, { what: "the lightbox" });
        await check(t, size, "lightbox");
        await app.pressKeys([KEY.escape]);
        await app.waitFor(() => document.querySelector(".lightbox") === null, {
          what: "the lightbox closed",
        });
        await app.pressKeys([KEY.escape]);
        await app.waitFor(() => document.querySelector(".main") !== null, { what: "the main screen again" });
      }
    });
  });
}
