// The culling flow a photographer expects, keyboard first, on the real window with a generated
// shoot whose JPEGs carry camera EXIF written with exiv2: "?" lists every key; a duel shows the
// shooting information under each file name; a double-click on a picture decides one round only;
// after a mouse press and a Tab, Enter and Space do not undo; N, R, Esc, C and F do their jobs; the
// decided view shows the kept photo; once filed, keys and the finalize button change nothing on
// disk and no state file appears, while "撤销归档" still works. Writes flow-keys-help.png,
// flow-duel-info.png, flow-decided.png and flow-filed.png to the artefacts folder.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { fileTree, makeShoot, photosShown, startApp } from "./harness.mjs";

const SHOOT = { count: 30, size: 1200, seed: 5 };
const STATE_FILE = ".quenvo_state.json";
const KEY = {
  left: "\uE012",
  up: "\uE013",
  right: "\uE014",
  down: "\uE015",
  enter: "\uE007",
  escape: "\uE00C",
  tab: "\uE004",
};
const WINDOW_TITLE = "昆沃 Quenvo · 疾风选片";
// What a camera and lens write, put into every JPEG with the exiv2 program.
const CAMERA = [
  "set Exif.Photo.ExposureTime Rational 1/250",
  "set Exif.Photo.FNumber Rational 28/10",
  "set Exif.Photo.ISOSpeedRatings Short 400",
  "set Exif.Photo.FocalLength Rational 85/1",
  "set Exif.Photo.LensModel Ascii RF85mm F1.2 L USM",
];

// What the page shows, read in one call.
const readPage = () => {
  const all = (css) => [...document.querySelectorAll(css)];
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  const focused = document.activeElement;
  return {
    screen:
      ["welcome", "scanning", "main", "rejected-view"].find((c) => document.querySelector(`#root > .${c}`)) ??
      null,
    rows: all(".group-item").map((r) => ({
      label: r.querySelector(".label").textContent,
      active: r.classList.contains("active"),
      done: r.classList.contains("done"),
    })),
    reviewButton: text(".side-head button"),
    hint: text(".hint"),
    files: all(".duel figcaption .file").map((e) => e.textContent),
    infos: all(".duel figcaption .info-line").map((e) => e.textContent),
    single: text(".single-state span"),
    singleFile: text(".single-caption .file"),
    counter: text(".single-caption .counter"),
    singleInfo: text(".single .info-line"),
    dimmed: document.querySelector(".single-photo.dimmed") !== null,
    undoEnabled: all(".toolbar button, .single-state button")
      .filter((b) => b.textContent === "↶ 撤销 (U)")
      .map((b) => !b.disabled),
    help: document.querySelector(".keys-help") ? all(".keys-help .keys-row").map((r) => r.textContent) : null,
    exportLabel: text("button.export"),
    exportDisabled: document.querySelector("button.export")?.disabled ?? null,
    exportMsg: text(".export-msg"),
    undoFiling:
      document.querySelector("aside .undo-filing") && !document.querySelector("aside .undo-filing").disabled
        ? text("aside .undo-filing")
        : null,
    cells: all(".cell .cell-file").map((e) => e.textContent),
    focusRing: all(".cell").findIndex((c) => c.classList.contains("focused")),
    lightbox: text(".lightbox-info"),
    lightboxInfo: text(".lightbox .info-line"),
    focus: focused ? `${focused.tagName.toLowerCase()}.${focused.className}` : null,
  };
};

describe("the culling flow: keys, safe clicks, shooting information, a closed filing step", () => {
  let app;
  let shoot;
  let taken; // file name → capture time as the information line shows it
  before(async () => {
    let manifest;
    ({ dir: shoot, manifest } = makeShoot({
      prefix: "quenvo-flow-",
      folderName: "flow shoot",
      count: SHOOT.count,
      size: SHOOT.size,
      seed: SHOOT.seed,
    }));
    taken = new Map(
      manifest.photos.map((p) => [p.file, p.taken_at.replace(/^(\d{4}):(\d\d):(\d\d)/, "$1-$2-$3")]),
    );
    const files = manifest.photos.map((p) => path.join(shoot, p.file));
    const exiv2 = spawnSync("exiv2", ["-k", ...CAMERA.flatMap((m) => ["-M", m]), "mo", ...files], {
      encoding: "utf8",
    });
    assert.equal(exiv2.status, 0, exiv2.stderr);
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot, QUENVO_TEST_CONFIRM: "ok" } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
  });
  after(async () => {
    await app?.close();
    if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
  });

  const page = () => app.read(readPage);
  const pageUntil = (check, what, arg = null, timeoutMs = 30_000) =>
    app.readUntil(readPage, check, what, arg, timeoutMs);
  const shot = (name) => app.shot(name);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const infoOf = (file) => `1/250 · f/2.8 · ISO 400 · 85 mm · ${taken.get(file)} · RF85mm F1.2 L USM`;
  const bare = (caption) => caption.replace(/^← | →$/g, "");
  const activeRow = (p) => p.rows.findIndex((r) => r.active);

  test('"?" lists every key over the main screen and closes with "?" or Esc', async () => {
    await app.click(await app.find(".lb-btn"));
    await app.waitFor(
      `const p = (${readPage.toString()})(); const shown = ${photosShown.toString()};
      return p.screen === 'main' && shown(p) === ${SHOOT.count} ? p : null;`,
      { what: "the scan result", timeoutMs: 120_000 },
    );
    await app.pressKeys(["?"]);
    const p = await pageUntil((q) => q.help !== null, "the keys overlay");
    for (const row of [
      "← →选左边 / 选右边；已定的组里翻看保留的照片",
      "N下一个未定的组（到底从头找）",
      "Enter单张组：确认入选；已定的组：重新 PK",
      "R复核被筛掉的照片",
      "F完成 · 归档（先确认）",
      "C召回选中的照片",
      "Esc关闭大图",
      "?打开 / 关闭本表（Esc 也可关闭）",
    ]) {
      assert.ok(p.help.includes(row), `the overlay lists "${row}"`);
    }
    await shot("flow-keys-help");
    await app.pressKeys([KEY.escape]);
    await pageUntil((q) => q.help === null, "Esc closing the overlay");
    await app.pressKeys(["?"]);
    await pageUntil((q) => q.help !== null, "the overlay again");
    await app.pressKeys(["?"]);
    await pageUntil((q) => q.help === null, '"?" closing the overlay');
  });

  let second; // the photo that wins the first round of the duel below
  test("a duel shows the shooting information under both file names", async () => {
    // The first undecided group of three photos or more.
    let p = await page();
    for (let i = 0; i < p.rows.length && !/第 1 \/ [2-9] 轮$/.test(p.hint ?? ""); i++) {
      await app.pressKeys([KEY.down]);
      p = await page();
    }
    assert.match(p.hint ?? "", /第 1 \/ [2-9] 轮$/, "the shoot has a burst of three or more");
    const [first, right] = p.files.map(bare);
    p = await pageUntil(
      (q, want) => JSON.stringify(q.infos) === JSON.stringify(want),
      "the information lines",
      [infoOf(first), infoOf(right)],
    );
    second = right;
    await shot("flow-duel-info");
  });

  test("a double-click on a duel picture decides one round only", async () => {
    const before = await page();
    const rounds = /\/ (\d) 轮$/.exec(before.hint)[1];
    // When the page saw each click and how the system counted it, for the failure message.
    await app.execute(() => {
      window.__clicks = [];
      document.addEventListener("click", (e) => window.__clicks.push([e.timeStamp, e.detail]), {
        capture: true,
      });
    });
    // A real double-click through the X server, at a person's pace: WebDriver's synthetic clicks
    // come as far apart as the machine is slow, which a loaded machine makes two single clicks.
    const [x, y] = await app.execute(() => {
      const r = document.querySelector(".duel figure.right .zoom-box").getBoundingClientRect();
      return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
    });
    const [wid] = app.xdotool("search", "--onlyvisible", "--name", WINDOW_TITLE).trim().split("\n");
    app.xdotool(
      "mousemove",
      "--window",
      wid,
      String(x),
      String(y),
      "click",
      "--repeat",
      "2",
      "--delay",
      "90",
      "1",
    );
    await sleep(600);
    const clicks = await app.execute(() => window.__clicks);
    const p = await page();
    const seen = clicks.map(([t, d]) => `${Math.round(t)} ms (click ${d})`).join(", ");
    assert.equal(clicks.length, 2, `two clicks reached the page: ${seen}`);
    assert.match(p.hint, new RegExp(`第 2 / ${rounds} 轮$`), `one round decided; clicks at ${seen}`);
    assert.equal(p.files[0], `← ${second}`);
    assert.equal(activeRow(p), activeRow(before), "still the same group");
  });

  test("after a mouse press the focus is the page: Tab, Enter and Space do not undo", async () => {
    await app.click((await app.findAll(".toolbar button"))[4]); // the zoom button, by mouse
    let p = await pageUntil(
      (q) => q.focus !== null && !q.focus.startsWith("button"),
      "the focus back on the page",
    );
    assert.match(p.focus, /^section\.arena\b/);
    await app.pressKeys(["z", "z"]); // 2x → 4x → 1x: keys reach the key table
    await pageUntil((q) => (q.hint ?? "").startsWith("点图或"), "zoom back to 1x");

    const before = await page();
    assert.deepEqual(before.undoEnabled, [true]);
    await app.pressKeys([KEY.tab, KEY.enter, " "]);
    await sleep(400);
    p = await page();
    assert.equal(p.hint, before.hint, "Tab then Enter or Space changed nothing");
    assert.deepEqual(p.files, before.files);
    assert.equal(p.help, null, 'the focused "? 快捷键" button was not pressed either');
    // Even the undo button itself, focused from the keyboard, is not pressed by Enter or Space.
    await app.execute(() =>
      [...document.querySelectorAll(".toolbar button")].find((b) => b.textContent === "↶ 撤销 (U)").focus(),
    );
    await app.pressKeys([KEY.enter, " "]);
    await sleep(400);
    p = await page();
    assert.equal(p.hint, before.hint);
    assert.deepEqual(p.files, before.files);
  });

  let keptGroup;
  test("the decided view shows the kept photo; N goes on to the next undecided group", async () => {
    // Keep the champion to the end of the duel.
    let p = await page();
    keptGroup = activeRow(p);
    while (activeRow(p) === keptGroup && !p.rows[keptGroup].done) {
      await app.pressKeys([KEY.left]);
      p = await page();
    }
    p = await pageUntil((q, g) => q.rows[g].done, "the decided group", keptGroup);
    await app.click((await app.findAll(".group-item"))[keptGroup]);
    p = await pageUntil(
      (q, g) => q.rows[g].active && q.singleFile !== null,
      "the decided group shown",
      keptGroup,
    );
    assert.equal(p.single, "✓ 本组保留 1 张");
    assert.equal(p.singleFile, second, "the kept photo, not the group's first");
    assert.equal(p.counter, null);
    await pageUntil((q, want) => q.singleInfo === want, "its information line", infoOf(second));
    await shot("flow-decided");

    await app.pressKeys(["n"]);
    p = await pageUntil(
      (q, g) => q.rows.findIndex((r) => r.active) !== g,
      "the next undecided group",
      keptGroup,
    );
    assert.equal(p.rows[activeRow(p)].done, false);
    const undecided = p.rows.map((r, i) => (r.done ? -1 : i)).filter((i) => i >= 0);
    const wanted = undecided.find((i) => i > keptGroup) ?? undecided[0];
    assert.equal(activeRow(p), wanted, "the first undecided group below, else from the top");
  });

  test('keep all shows "1 / n" and arrows flip through the kept; Enter duels again; none kept is dimmed', async () => {
    let p = await page();
    // A group of two or more photos, undecided.
    for (let i = 0; i < p.rows.length && !p.hint; i++) {
      await app.pressKeys(["n"]);
      p = await page();
    }
    assert.ok(p.hint, "an undecided duel is left");
    const group = activeRow(p);
    const count = Number(/ · (\d+) 张/.exec(p.rows[group].label)[1]);
    await app.pressKeys(["a"]);
    await pageUntil((q, g) => q.rows[g].done, "kept all", group);
    await app.click((await app.findAll(".group-item"))[group]);
    p = await pageUntil((q, g) => q.rows[g].active && q.counter !== null, "the kept photos", group);
    assert.equal(p.counter, `1 / ${count}`);
    const firstKept = p.singleFile;
    await app.pressKeys([KEY.right]);
    p = await pageUntil((q, n) => q.counter === `2 / ${n}`, "the second kept photo", count);
    assert.notEqual(p.singleFile, firstKept);

    await app.pressKeys([KEY.enter]);
    p = await pageUntil((q) => q.hint !== null, "the duel again");
    assert.match(p.hint, / 第 1 \/ \d+ 轮$/);
    await app.pressKeys(["x"]);
    await app.click((await app.findAll(".group-item"))[group]);
    p = await pageUntil((q, g) => q.rows[g].active && q.single === "本组已全部放弃", "none kept", group);
    assert.equal(p.dimmed, true);
  });

  test("R opens the review; arrows, Enter, Esc and C work there; Esc goes back", async () => {
    await app.pressKeys(["r"]);
    let p = await pageUntil((q) => q.screen === "rejected-view" && q.cells.length > 0, "the review");
    const count = p.cells.length;
    assert.ok(
      p.cells.every((f) => /^IMG_\d{4}\.JPG$/.test(f)),
      `file names under the cells: ${p.cells}`,
    );
    assert.equal(p.focusRing, -1);
    await app.pressKeys([KEY.right]);
    p = await pageUntil((q) => q.focusRing === 0, "the focus ring on the first cell");
    await app.pressKeys([KEY.enter]);
    p = await pageUntil((q) => q.lightbox !== null && q.lightboxInfo.includes(" · "), "the lightbox");
    assert.ok(p.lightbox.startsWith(`${p.cells[0]} · `));
    assert.equal(p.lightboxInfo, infoOf(p.cells[0]));
    await app.pressKeys([KEY.escape]);
    p = await pageUntil((q) => q.lightbox === null, "the lightbox closed");
    assert.equal(p.screen, "rejected-view", "Esc closed the lightbox only");
    const recalled = p.cells[0];
    await app.pressKeys(["c"]);
    p = await pageUntil((q, n) => q.cells.length === n, "the recall", count - 1);
    assert.ok(!p.cells.includes(recalled));
    await app.pressKeys([KEY.escape]);
    p = await pageUntil((q) => q.screen === "main", "the main screen");
    assert.match(p.rows[p.rows.length - 1].label, /^召回组 · 1 张/);
  });

  test("F files the folder; then keys and the finalize button change nothing and write no state file", async () => {
    assert.ok(fs.existsSync(path.join(shoot, STATE_FILE)), "decisions were saved before filing");
    await app.pressKeys(["f"]);
    let p = await pageUntil((q) => (q.exportMsg ?? "").startsWith("归档完成"), "the filing");
    assert.equal(p.exportLabel, "✓ 本文件夹已归档");
    assert.equal(p.exportDisabled, true);
    assert.equal(p.undoFiling, "撤销归档");
    assert.ok(!fs.existsSync(path.join(shoot, STATE_FILE)), "filing removed the state file");
    await shot("flow-filed");
    const filed = fileTree(shoot);
    const message = p.exportMsg;

    await app.pressKeys(["a", "x", KEY.left, KEY.right, KEY.enter, "u", "f", KEY.down, "n", KEY.up, "a"]);
    await app.click(await app.find("button.export")).catch(() => {});
    await app.execute(() => document.querySelector("button.export").click());
    const picture = await app.findAll(".duel .zoom-box");
    if (picture.length > 0) await app.click(picture[0]);
    await sleep(1000);
    p = await page();
    assert.equal(p.exportMsg, message, "the result line stays");
    assert.ok(!fs.existsSync(path.join(shoot, STATE_FILE)), "no state file appears");
    assert.deepEqual(fileTree(shoot), filed, "nothing changed on disk");
  });

  test('"撤销归档" still puts the photos back', async () => {
    await app.click(await app.find("aside .undo-filing"));
    // The rescan shows the main screen with its first groups; filing waits for its end.
    const p = await pageUntil(
      (q) =>
        (q.exportMsg ?? "").startsWith("已撤销归档") && q.screen === "main" && q.exportDisabled === false,
      "the undo, the rescan to its end, and the folder no longer filed",
      null,
      120_000,
    );
    assert.equal(p.exportDisabled, false, "a folder chosen again is no longer filed");
    const back = fs.readdirSync(shoot).filter((f) => /^IMG_\d{4}\.JPG$/.test(f));
    assert.equal(back.length, SHOOT.count);
  });
});
