// The main screen while the scan still runs, on the real window: a generated shoot of 160 photos
// (some of them failed shots) and one file that is no photo. As soon as the first groups show, the
// scan is paused from outside (the core's pause command), so that the screen can be read mid-scan:
// the progress line "扫描中 n / 161 · 已筛掉 k", the review button counting the same k, the summary
// worded as provisional. Resumed, the scan ends: the progress line goes, the summary says the
// sorting is done, and a button names the unreadable file and opens the review at it.
// Writes scan-truth-main.png (mid-scan) and scan-truth-unreadable.png.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { makeShoot, startApp } from "./harness.mjs";

const SHOOT = { count: 160, size: 1600, seed: 11 };

const readPage = () => {
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  return {
    screen:
      ["welcome", "scanning", "main", "rejected-view"].find((c) => document.querySelector(`#root .${c}`)) ??
      null,
    progress: text(".scan-line"),
    review: text(".side-head button"),
    summary: text(".summary span"),
    unreadable: text(".unreadable-badge"),
  };
};

describe("the main screen tells the truth while the scan runs", () => {
  let app;
  let shoot;
  before(async () => {
    ({ dir: shoot } = makeShoot({ prefix: "quenvo-scan-truth-", folderName: "shoot", ...SHOOT }));
    fs.writeFileSync(path.join(shoot, "IMG_9999.jpg"), "not a photo at all");
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
  });
  after(async () => {
    await app?.close();
    if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
  });

  test("mid-scan: how far it is, what it has set aside, and the summary as provisional", async () => {
    await app.click(await app.find(".lb-btn"));
    await app.waitFor(() => document.querySelector(".group-item") !== null, {
      what: "the first groups",
      timeoutMs: 120_000,
    });
    assert.deepEqual(await app.invoke("pause_scan", { paused: true }), { ok: null });
    // The photo being read when the pause came still reports; then the line stands still.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const mid = await app.read(readPage);
    await app.screenshot("scan-truth-main");
    const line = /^扫描中 (\d+) \/ (\d+) · 已筛掉 (\d+)$/.exec(mid.progress ?? "");
    assert.ok(line, `the progress line mid-scan: ${JSON.stringify(mid)}`);
    const [done, total, setAside] = line.slice(1).map(Number);
    assert.equal(total, SHOOT.count + 1);
    assert.ok(done > 0 && done < total, `${done} of ${total} read when paused`);
    assert.equal(mid.review, `复核 ${setAside}`);
    assert.match(mid.summary, /^初筛进行中：已有 \d+ 张进擂台$/);
    assert.equal(mid.unreadable, null, "the unreadable files are named once the scan has ended");

    assert.deepEqual(await app.invoke("pause_scan", { paused: false }), { ok: null });
    const ended = await app.readUntil(
      readPage,
      (p) => p.progress === null && p.unreadable !== null,
      "the end of the scan",
      null,
      120_000,
    );
    assert.match(ended.summary, /^初筛(完成)?：161 → \d+ 张进擂台$/);
    const finalCount = Number(/^复核 (\d+)$/.exec(ended.review)?.[1]);
    assert.ok(finalCount >= setAside, `the review count went from ${setAside} to ${finalCount}`);
    assert.equal(ended.unreadable, "⚠ 1 个文件无法读取 ›");
    // The word that the sorting is done goes after a moment.
    const settled = await app.readUntil(
      readPage,
      (p) => /^初筛：/.test(p.summary),
      "the plain summary",
      null,
      10_000,
    );
    assert.equal(settled.summary.replace(/^初筛：/, ""), ended.summary.replace(/^初筛(完成)?：/, ""));
  });

  test("the unreadable files' button opens the review at them", async () => {
    await app.click(await app.find(".unreadable-badge"));
    const seen = await app.waitFor(
      () => {
        const section = document.querySelector(".review-body .unreadable");
        const body = document.querySelector(".review-body");
        if (!section || !body) return null;
        const s = section.getBoundingClientRect();
        const b = body.getBoundingClientRect();
        // In view: its heading is inside the scrolled box.
        if (s.top < b.top - 1 || s.top > b.bottom) return null;
        return [...section.querySelectorAll("li .file")].map((e) => e.textContent);
      },
      { what: "the unreadable files in view" },
    );
    assert.deepEqual(seen, ["IMG_9999.jpg"]);
    await app.screenshot("scan-truth-unreadable");
  });
});
