// The page on the real window with a real generated shoot: choose the folder through the dialog
// seam, watch the scanning screen fill (paused for a steady look, then resumed), reach the main
// screen, settle a group of three by arrow keys, undo once, zoom and pan both photos together.
// Writes page-welcome.png, page-scanning.png, page-duel.png and page-duel-zoomed.png to the
// artefacts folder.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { makeShoot, startApp } from "./harness.mjs";

// Enough large frames that the scan stays on its screen for a few seconds on two cores.
const SHOOT = { count: 60, size: 2400, seed: 7 };
const KEY = { left: "\uE012", up: "\uE013", right: "\uE014", down: "\uE015" };
// The W3C WebDriver key under which an element reference travels.

// [tx, ty, scale] of an image's transform as the engine writes it back (a zero ty may be left out).
const panOf = (transform) => {
  const m = /^translate\((-?[\d.]+)px(?:, (-?[\d.]+)px)?\) scale\(([\d.]+)\)$/.exec(transform);
  return m ? [Number(m[1]), Number(m[2] ?? 0), Number(m[3])] : transform;
};

// What the page shows, read in one call.
const readPage = () => {
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  const imgs = [...document.querySelectorAll(".duel .zoom-box img")];
  return {
    screen: ["welcome", "scanning", "main"].find((c) => document.querySelector(`#root > .${c}`)) ?? null,
    count: text(".scan-count"),
    current:
      document.querySelector(".scan-current")?.complete &&
      document.querySelector(".scan-current").naturalWidth > 0,
    strip: document.querySelectorAll(".scan-strip img").length,
    pauseButton: text(".scan-btns button"),
    single: text(".single-state span"),
    hint: text(".hint"),
    files: [...document.querySelectorAll(".duel figcaption .file")].map((e) => e.textContent),
    loaded: imgs.map((img) => img.complete && img.naturalWidth > 0),
    transforms: imgs.map((img) => img.style.transform),
    zoomed: [...document.querySelectorAll(".zoom-box")].map((b) => b.classList.contains("zoomed")),
    zoomButton: [...document.querySelectorAll(".toolbar button")].map((b) => b.textContent)[4] ?? null,
    undoDisabled: [...document.querySelectorAll(".toolbar button, .single-state button")]
      .filter((b) => b.textContent === "↶ 撤销 (U)")
      .map((b) => b.disabled),
  };
};

describe("the page: scan progress and the duel arena", () => {
  let app;
  let shoot;
  before(async () => {
    ({ dir: shoot } = makeShoot({
      prefix: "quenvo-page-",
      folderName: "婚礼 shoot",
      count: SHOOT.count,
      size: SHOOT.size,
      seed: SHOOT.seed,
    }));
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
  });
  after(async () => {
    await app?.close();
    if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
  });

  const page = () => app.read(readPage);
  const shot = (name) => app.shot(name);
  const pageUntil = (check, what, timeoutMs = 30_000) =>
    app.readUntil(readPage, check, what, null, timeoutMs);

  test("the welcome screen shows its texts in the monospaced and CJK fonts", async () => {
    const seen = await app.execute(() => ({
      title: document.querySelector(".lb-title").innerText,
      button: document.querySelector(".lb-btn").textContent,
      meta: document.querySelector(".lb-meta").textContent,
      font: document.fonts.check("13px JBMono"),
      paper: getComputedStyle(document.documentElement).getPropertyValue("--paper").trim(),
    }));
    assert.equal(seen.title, "连拍不手软，\n选片不头疼。");
    assert.equal(seen.button, "选择照片文件夹 →");
    assert.equal(seen.meta, "纯本地 · 无需联网 · 支持 RAW / JPG ·");
    assert.equal(seen.paper, "#f7f1e7");
    assert.ok(seen.font, "JBMono is loaded");
    await shot("page-welcome");
  });

  test("the scanning screen fills with thumbnails, pauses and resumes", async () => {
    // On an idle machine the first chunk of this small shoot can finish before a WebDriver poll
    // sees the scanning screen, and the page then moves on to the main screen. So the pause is
    // pressed from inside the page, the moment the first thumbnail is shown, as a quick user would.
    await app.execute(() => {
      const observer = new MutationObserver(() => {
        const button = document.querySelector(".scan-btns button");
        if (document.querySelector(".scan-current") && button) {
          observer.disconnect();
          button.click();
        }
      });
      observer.observe(document.querySelector("#root"), { childList: true, subtree: true });
    });
    await app.click(await app.find(".lb-btn"));
    const first = await pageUntil(
      (p) => p.screen === "scanning" && p.current && p.pauseButton === "▶ 继续",
      "the first thumbnail, paused",
    );
    assert.match(first.count, /^\d+ \/ 60 · 已剔除 \d+ 张$/);

    // Photos already under way finish; then nothing moves while paused.
    await new Promise((r) => setTimeout(r, 2500));
    const paused = await page();
    assert.equal(paused.screen, "scanning", "the first chunk must not finish while paused");
    assert.equal(paused.pauseButton, "▶ 继续");
    await new Promise((r) => setTimeout(r, 800));
    assert.equal((await page()).count, paused.count, "a paused scan reports no more photos");
    // The strip holds the finished photos before the current one, at most twelve. A pause may
    // land before a second photo finishes (workers stop between photos), so the count decides.
    const done = Number(/^(\d+) \//.exec(paused.count)[1]);
    assert.equal(paused.strip, Math.min(done - 1, 12), `strip of ${paused.strip} after ${done} photos`);
    assert.ok(paused.current);
    await shot("page-scanning");

    await app.click(await app.find(".scan-btns button"));
    const main = await pageUntil((p) => p.screen === "main", "the main screen after the first groups");
    assert.ok(main.single !== null || main.hint !== null);
  });

  test("a group of three is settled by arrow keys, and one undo reopens its last duel", async () => {
    // Move down to the first undecided group of three photos (two rounds). Groups keep arriving
    // while the scan runs: at the end of the list so far, wait for more.
    let p = await page();
    const deadline = Date.now() + 60_000;
    while (!(p.hint ?? "").endsWith("/ 2 轮") && Date.now() < deadline) {
      const before = JSON.stringify([p.single, p.hint, p.files]);
      await app.pressKeys([KEY.down]);
      p = await page();
      if (JSON.stringify([p.single, p.hint, p.files]) === before)
        await new Promise((r) => setTimeout(r, 300));
    }
    assert.match(p.hint ?? "", /^点图或 ←\/→ 二选一 · ↑↓ 切组 · 第 1 \/ 2 轮$/);
    assert.deepEqual(p.loaded, [true, true], "both previews load through the asset scheme");
    assert.deepEqual(p.undoDisabled, [true]);
    await shot("page-duel");
    const [first, second] = p.files.map((f) => f.replace(/^← | →$/g, ""));

    await app.pressKeys([KEY.right]);
    p = await pageUntil((q) => (q.hint ?? "").endsWith("第 2 / 2 轮"), "the second round");
    assert.equal(p.files[0], `← ${second}`, "the survivor moves to the left");
    assert.notEqual(p.files[1], `${first} →`);
    assert.deepEqual(p.loaded, [true, true]);
    const third = p.files[1];

    await app.pressKeys([KEY.left]);
    p = await pageUntil(
      (q) => !(q.hint ?? "").endsWith("第 2 / 2 轮") || q.files[1] !== third,
      "the decision",
    );
    assert.deepEqual(p.undoDisabled, [false]);

    await app.pressKeys(["u"]);
    p = await pageUntil((q) => (q.hint ?? "").endsWith("第 2 / 2 轮"), "the undone decision");
    assert.deepEqual(p.files, [`← ${second}`, third]);
  });

  test("zoom and a drag pan both photos together, and a click does not pick", async () => {
    await app.pressKeys(["z"]);
    let p = await pageUntil((q) => q.zoomed.every(Boolean) && q.zoomed.length === 2, "zoom 2");
    assert.equal(p.zoomButton, "🔍 2x (Z)");
    assert.match(p.hint, /^拖动图片平移，两图同步 · /);
    const before = p.files;

    const box = await app.find(".duel figure.left .zoom-box");
    await app.drag(box, [
      { x: 40, y: 10 },
      { x: 40, y: 20 },
    ]);
    p = await page();
    assert.deepEqual(p.transforms.map(panOf), [
      [80, 30, 2],
      [80, 30, 2],
    ]);
    assert.deepEqual(p.files, before, "the press and release on a zoomed photo picks nothing");
    assert.match(p.hint, /第 2 \/ 2 轮$/);

    await app.pressKeys(["z"]);
    p = await pageUntil((q) => q.zoomButton === "🔍 4x (Z)", "zoom 4");
    assert.deepEqual(
      p.transforms.map(panOf),
      [
        [0, 0, 4],
        [0, 0, 4],
      ],
      "zooming recentres",
    );
    await app.drag(box, [{ x: -60, y: -40 }]);
    assert.deepEqual((await page()).transforms.map(panOf), [
      [-60, -40, 4],
      [-60, -40, 4],
    ]);
    await shot("page-duel-zoomed");
    await app.pressKeys(["z"]);
    p = await pageUntil((q) => q.zoomButton === "🔍 1x (Z)", "zoom back to 1");
    assert.deepEqual(p.transforms.map(panOf), [
      [0, 0, 1],
      [0, 0, 1],
    ]);
    assert.deepEqual(p.zoomed, [false, false]);
  });
});
