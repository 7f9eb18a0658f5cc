// A long shoot on the real window: hundreds of groups and set-aside photos, where the group list
// and the review grid draw only the rows in view. The list stands for the rest with its scroll
// height, keeps the current group in sight as the keys move it, and shows the last group when
// scrolled to the bottom; a row far down can be clicked; the review grid follows the focus ring
// with the keyboard's focus, and the lightbox gives the focus back to the cell it was opened
// from. Writes long-shoot-main.png and long-shoot-review.png.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { makeShoot, startApp } from "./harness.mjs";

const SHOOT = { count: 600, size: 240, seed: 7 };
const KEY = { down: "\uE015", up: "\uE013", enter: "\uE007", escape: "\uE00C" };

// What the page shows, read in one call. Rects are relative to the scrolled element, so "in view"
// is 0 <= top and bottom <= height.
const readPage = () => {
  const all = (css) => [...document.querySelectorAll(css)];
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  const within = (el, box) => {
    if (!el || !box) return null;
    const r = el.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    return {
      top: Math.round(r.top - b.top),
      bottom: Math.round(r.bottom - b.top),
      height: Math.round(b.height),
    };
  };
  const list = document.querySelector(".group-list");
  const body = document.querySelector(".review-body");
  const focused = document.activeElement;
  return {
    screen:
      ["welcome", "scanning", "main", "rejected-view"].find((c) => document.querySelector(`#root > .${c}`)) ??
      null,
    head: text(".side-head b"),
    reviewButton: text(".side-head button"),
    scanning: document.querySelector(".scan-line") !== null,
    rows: all(".group-item").map((r) => r.querySelector(".label").textContent),
    active: text(".group-item.active .label"),
    activeAt: within(document.querySelector(".group-item.active"), list),
    listScroll: list ? { top: list.scrollTop, height: list.scrollHeight, view: list.clientHeight } : null,
    lastRowAt: within(all(".group-item").at(-1), list),
    duelHint: text(".hint"),
    reviewHeading: text(".rejected-view h2"),
    cells: all(".cell").length,
    ring: document.querySelector(".cell.focused")?.dataset.index ?? null,
    ringAt: within(document.querySelector(".cell.focused"), body),
    focusedCell: focused?.closest?.(".cell")?.dataset.index ?? null,
    lightbox: document.querySelector(".lightbox") ? text(".lightbox-info") : null,
    ringFile: document.querySelector(".cell.focused .cell-file")?.textContent ?? null,
  };
};

const inView = (at) => at !== null && at.top >= 0 && at.bottom <= at.height;

describe("a long shoot: windowed group list and review grid", () => {
  let app;
  let shoot;
  before(async () => {
    ({ dir: shoot } = makeShoot({ prefix: "quenvo-long-", folderName: "long shoot", ...SHOOT }));
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot, LANG: "C.UTF-8" } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
  });
  after(async () => {
    await app?.close();
    if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
  });

  const page = () => app.read(readPage);
  const pageUntil = (check, what, arg = null, timeoutMs = 30_000) =>
    app.readUntil(readPage, check, what, arg, timeoutMs);
  const frames = () => app.painted();
  const shot = (name) => app.shot(name);
  const groupCount = (p) => Number(/^\d+\/(\d+) 组/.exec(p.head)[1]);

  test("the list draws a screenful of rows and scrolls through every group", async () => {
    await app.click(await app.find(".lb-btn"));
    // The scan has answered: its progress line is gone, and the review holds the set-aside photos.
    let p = await pageUntil(
      (q) => q.screen === "main" && !q.scanning && q.reviewButton !== null && q.reviewButton !== "复核 0",
      "the scan's result",
      null,
      240_000,
    );
    await frames();
    p = await page();
    const groups = groupCount(p);
    assert.ok(groups >= 150, `${groups} groups: the shoot should make a long list`);
    assert.ok(p.rows.length < 60, `${p.rows.length} rows drawn for ${groups} groups`);
    assert.deepEqual(p.rows[0].split(" · ")[0], "组 1");
    // The scroll height stands for every group (rows of the same height).
    const perRow = p.listScroll.height / groups;
    assert.ok(perRow > 30 && perRow < 80, `${perRow.toFixed(1)} px a group`);

    await app.execute((top) => {
      const list = document.querySelector(".group-list");
      list.scrollTop = top;
    }, p.listScroll.height);
    p = await pageUntil((q, n) => q.rows.at(-1)?.startsWith(`组 ${n} ·`), "the last group's row", groups);
    assert.ok(inView(p.lastRowAt), `the last row in view: ${JSON.stringify(p.lastRowAt)}`);
    assert.ok(p.rows.length < 60, `${p.rows.length} rows drawn at the bottom`);

    // A row far down the list is a row like any other.
    const rows = await app.findAll(".group-item");
    await app.click(rows[rows.length - 2]);
    p = await pageUntil((q, n) => q.active?.startsWith(`组 ${n - 1} ·`), "the group clicked", groups);
    await shot("long-shoot-main");
  });

  test("the keys move the current group and the list keeps it in sight", async () => {
    await app.pressKeys(Array(3).fill(KEY.up));
    let p = await page();
    const groups = groupCount(p);
    assert.ok(p.active.startsWith(`组 ${groups - 4} ·`), p.active);
    // Up from the bottom by more than a screenful, then back to the top one row at a time.
    await app.execute(() => document.querySelector(".arena")?.focus());
    await app.pressKeys(Array(40).fill(KEY.up));
    p = await pageUntil((q, n) => q.active?.startsWith(`组 ${n - 44} ·`), "forty groups up", groups);
    assert.ok(inView(p.activeAt), `the current row in view: ${JSON.stringify(p.activeAt)}`);
    // Scrolled away by hand, the list stays where it was put until the current group moves.
    await app.execute(() => {
      document.querySelector(".group-list").scrollTop = 0;
    });
    await frames();
    p = await page();
    assert.equal(p.rows[0].split(" · ")[0], "组 1");
    assert.equal(p.activeAt, null, "the current row is not drawn while far out of view");
    await app.pressKeys([KEY.down]);
    p = await pageUntil((q, n) => q.active?.startsWith(`组 ${n - 43} ·`), "one group down", groups);
    assert.ok(inView(p.activeAt), `the current row back in view: ${JSON.stringify(p.activeAt)}`);
  });

  test("the review grid follows the focus ring, and the lightbox gives the focus back", async () => {
    await app.pressKeys(["r"]);
    let p = await pageUntil((q) => q.screen === "rejected-view" && q.cells > 0, "the review");
    const count = Number(/（(\d+)）/.exec(p.reviewHeading)[1]);
    assert.ok(count >= 60, `${count} set-aside photos: the grid should be long`);
    assert.ok(p.cells < count, `${p.cells} cells drawn for ${count} photos`);
    // The first key puts the ring on the first cell; then down, row by row, past the screen.
    await app.pressKeys([KEY.down, ...Array(12).fill(KEY.down)]);
    await frames();
    p = await pageUntil(
      (q) => q.ring !== null && Number(q.ring) > 0 && q.focusedCell === q.ring,
      "the ring moved",
    );
    const ring = Number(p.ring);
    assert.ok(ring >= 12, `ring at cell ${ring}`);
    assert.ok(inView(p.ringAt), `the ring's cell in view: ${JSON.stringify(p.ringAt)}`);
    const file = p.ringFile;
    await app.pressKeys([KEY.enter]);
    p = await pageUntil((q) => q.lightbox !== null, "the lightbox");
    assert.ok(p.lightbox.startsWith(file), `${p.lightbox} shows ${file}`);
    await app.pressKeys([KEY.escape]);
    p = await pageUntil((q) => q.lightbox === null && q.focusedCell !== null, "the focus back in the grid");
    assert.equal(p.focusedCell, String(ring));
    await shot("long-shoot-review");
  });
});
