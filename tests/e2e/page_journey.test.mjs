// A whole culling run on the real window with a real generated shoot (RAW pairs, a RAW-only
// photo, XMP sidecars, spoiled frames): scan, settle some groups, recall a set-aside photo from
// the review (through the lightbox), go back to the welcome screen, scan the same folder again and
// find every decision restored, then file the folder (confirmation answered by the test seam)
// and check on disk where every photo went, with its RAW companion and sidecars, and that the
// state file is gone; undo the filing from the side panel and find every file back byte for
// byte and the decisions restored by the rescan; file again, choose the emptied folder, and undo
// from the welcome screen. Writes page-main-decided.png, page-review.png, page-lightbox.png and
// page-welcome-filed.png.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { fileTree, makeShoot, photosShown, startApp } from "./harness.mjs";

const SHOOT = { count: 36, size: 1200, seed: 11, rawPairs: 3, rawOnly: 1 };
const STATE_FILE = ".quenvo_state.json";
const JOURNAL = ".quenvo_filing.json";
const FOLDERS = { rejects: "1_淘汰废片", candidates: "2_备选", picks: "3_精选" };

// What the page shows, read in one call.
const readPage = () => {
  const all = (css) => [...document.querySelectorAll(css)];
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  return {
    screen:
      ["welcome", "scanning", "main", "rejected-view"].find((c) => document.querySelector(`#root > .${c}`)) ??
      null,
    head: text(".side-head b"),
    reviewButton: text(".side-head button"),
    summary: text(".summary span"),
    rows: all(".group-item").map((r) => ({
      label: r.querySelector(".label").textContent,
      active: r.classList.contains("active"),
      done: r.classList.contains("done"),
    })),
    single: text(".single-state span"),
    exportDisabled: document.querySelector("button.export")?.disabled ?? null,
    exportLabel: text("button.export"),
    exportMsg: text(".export-msg"),
    undoButton: text("aside .undo-filing"),
    filed: text(".welcome .filed p"),
    welcomeUndo: text(".welcome .undo-filing"),
    error: text(".welcome .error"),
    reviewHeading: text(".rejected-view h2"),
    cells: all(".cell").map((c) => ({
      file: c.querySelector("img").alt,
      tag: c.querySelector(".tag").textContent,
    })),
    loadedCells: all(".cell img").filter((i) => i.complete && i.naturalWidth > 0).length,
    emptyReview: text(".grid-empty"),
    lightbox: document.querySelector(".lightbox")
      ? {
          info: text(".lightbox-info"),
          loaded:
            document.querySelector(".lightbox img").complete &&
            document.querySelector(".lightbox img").naturalWidth > 0,
        }
      : null,
  };
};

describe("a culling run from scan to filing", () => {
  let app;
  let shoot;
  let manifest;
  const ownSidecars = new Map();
  before(async () => {
    ({ dir: shoot, manifest } = makeShoot({
      prefix: "quenvo-journey-",
      folderName: "选片 journey",
      count: SHOOT.count,
      size: SHOOT.size,
      seed: SHOOT.seed,
      extraArgs: ["--raw-pairs", String(SHOOT.rawPairs), "--raw-only", String(SHOOT.rawOnly), "--sidecars"],
    }));
    for (const photo of manifest.photos.filter((x) => x.sidecar)) {
      ownSidecars.set(photo.sidecar, fs.readFileSync(path.join(shoot, photo.sidecar), "utf8"));
    }
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot, QUENVO_TEST_CONFIRM: "ok" } });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
  });
  after(async () => {
    await app?.close();
    if (shoot) fs.rmSync(path.dirname(shoot), { recursive: true, force: true });
  });

  const pageUntil = (check, what, arg = null, timeoutMs = 60_000) =>
    app.readUntil(readPage, check, what, arg, timeoutMs);
  const pageWhere = (check, arg, what, timeoutMs = 120_000) =>
    app.waitFor(
      `const p = (${readPage.toString()})(); const shown = ${photosShown.toString()};
      return (${check.toString()})(p, shown, ${JSON.stringify(arg)}) ? p : null;`,
      { what, timeoutMs },
    );
  const shot = (name) => app.shot(name);
  const clickRow = async (index) => app.click((await app.findAll(".group-item"))[index]);
  const stateFile = () => path.join(shoot, STATE_FILE);

  let settled; // the page after the first run's decisions
  let recalledFile;
  let beforeFiling; // the folder's files just before filing
  let stateBefore; // the state file's content then

  test("scan, settle three groups, recall a set-aside photo and settle it", async () => {
    await app.click(await app.find(".lb-btn"));
    let p = await pageWhere(
      (q, shown, count) => q.screen === "main" && shown(q) === count,
      SHOOT.count,
      "the scan result on the main screen",
    );
    assert.ok(p.rows.length >= 4, `${p.rows.length} groups`);
    assert.equal(p.exportDisabled, true, "nothing kept yet");
    // Said to be done for a moment after the scan, then plain.
    assert.match(p.summary, new RegExp(`^初筛(完成)?：${SHOOT.count} → \\d+ 张进擂台$`));
    assert.ok(!fs.existsSync(stateFile()), "no decision, no state file");

    // Keep all of the first group, nothing of the next, all of the one after.
    await app.pressKeys(["a", "x", "a"]);
    p = await pageUntil((q) => q.rows.filter((r) => r.done).length === 3, "three decided groups");
    assert.deepEqual(
      p.rows.slice(0, 3).map((r) => r.done),
      [true, true, true],
    );
    assert.ok(p.rows[3].active, "the next undecided group is current");
    assert.match(p.rows[1].label, / ✓0$/);
    await clickRow(0);
    p = await pageUntil((q) => q.rows[0].active, "the first group current");
    assert.match(p.single, /^✓ 本组保留 \d+ 张$/);
    assert.equal(p.exportDisabled, false);
    await shot("page-main-decided");

    // The review: every set-aside photo, rejects first, culled ones tagged with their score.
    await app.click(await app.find(".side-head button"));
    p = await pageUntil(
      (q) => q.screen === "rejected-view" && q.cells.length > 0 && q.loadedCells > 0,
      "the review grid",
    );
    assert.equal(p.reviewHeading, `复核被筛掉的照片（${p.cells.length}）`);
    const rejects = p.cells.filter((c) => !c.tag.startsWith("评分截断"));
    assert.ok(rejects.length > 0, "the shoot has spoiled frames");
    for (const c of rejects) assert.ok(["模糊", "过曝", "欠曝过狠"].includes(c.tag), c.tag);
    await shot("page-review");

    recalledFile = p.cells[0].file;
    await app.click((await app.findAll(".cell img"))[0]);
    p = await pageUntil((q) => q.lightbox?.loaded, "the lightbox with its preview");
    assert.equal(p.lightbox.info, `${recalledFile} · ${p.cells[0].tag}召回这张`);
    await shot("page-lightbox");
    await app.click(await app.find(".lightbox-info button"));
    p = await pageUntil(
      (q, n) => q.lightbox === null && q.cells.length === n,
      "the recall",
      p.cells.length - 1,
    );
    assert.ok(!p.cells.some((c) => c.file === recalledFile));

    await app.click(await app.find(".rejected-view header button"));
    p = await pageUntil((q) => q.screen === "main", "the main screen again");
    const last = p.rows[p.rows.length - 1];
    assert.equal(last.label, "召回组 · 1 张");
    await clickRow(p.rows.length - 1);
    await pageUntil((q) => q.rows[q.rows.length - 1].active, "the recall group current");
    await app.pressKeys(["a"]);
    settled = await pageUntil((q) => q.rows[q.rows.length - 1].done, "the recall group decided");

    const saved = JSON.parse(fs.readFileSync(stateFile(), "utf8"));
    assert.deepEqual(Object.keys(saved), ["picks", "decided", "recalled"]);
    assert.deepEqual(saved.recalled, [recalledFile]);
    assert.ok(saved.picks.includes(recalledFile));
    assert.equal(fs.readFileSync(stateFile(), "utf8"), JSON.stringify(saved), "written compactly");
  });

  test("back to the welcome screen and a rescan of the folder restore every decision", async () => {
    await app.click(await app.find(".back-home"));
    await pageUntil((q) => q.screen === "welcome", "the welcome screen");
    await app.click(await app.find(".lb-btn"));
    const p = await pageWhere(
      (q, shown, want) =>
        q.screen === "main" &&
        shown(q) === want.count &&
        JSON.stringify(q.rows.map((r) => [r.label, r.done])) === JSON.stringify(want.rows),
      { count: SHOOT.count, rows: settled.rows.map((r) => [r.label, r.done]) },
      "the restored decisions",
    );
    assert.equal(p.head, settled.head);
    assert.equal(p.reviewButton, settled.reviewButton);
    assert.equal(p.exportLabel, settled.exportLabel);
  });

  test("filing moves every photo with its RAW companion and sidecars and removes the state file", async () => {
    // Where each photo belongs: the state file's picks, the review's rejects, the rest candidates.
    const picks = new Set(JSON.parse(fs.readFileSync(stateFile(), "utf8")).picks);
    await app.click(await app.find(".side-head button"));
    const review = await pageUntil((q) => q.screen === "rejected-view", "the review grid");
    const rejects = new Set(review.cells.filter((c) => !c.tag.startsWith("评分截断")).map((c) => c.file));
    await app.click(await app.find(".rejected-view header button"));
    await pageUntil((q) => q.screen === "main", "the main screen");

    const expected = { rejects: 0, candidates: 0, picks: 0 };
    const listOf = (file) => (picks.has(file) ? "picks" : rejects.has(file) ? "rejects" : "candidates");
    for (const photo of manifest.photos) expected[listOf(photo.file)]++;

    beforeFiling = fileTree(shoot);
    stateBefore = JSON.parse(fs.readFileSync(stateFile(), "utf8"));
    await app.click(await app.find("button.export"));
    const p = await pageUntil((q) => q.exportMsg !== null, "the finalize message");
    assert.equal(
      p.exportMsg,
      `归档完成：淘汰 ${expected.rejects} · 备选 ${expected.candidates} · 精选 ${expected.picks}`,
    );
    assert.equal(p.undoButton, "撤销归档");
    assert.equal(p.screen, "main");
    assert.equal(p.head, settled.head, "decisions stay after filing");

    assert.ok(!fs.existsSync(stateFile()), "the state file is gone");
    const rating = { rejects: null, candidates: 3, picks: 5 };
    for (const photo of manifest.photos) {
      const list = listOf(photo.file);
      const dir = path.join(shoot, FOLDERS[list]);
      for (const name of [photo.file, photo.raw, photo.sidecar].filter(Boolean)) {
        assert.ok(fs.existsSync(path.join(dir, name)), `${name} in ${FOLDERS[list]}`);
        assert.ok(!fs.existsSync(path.join(shoot, name)), `${name} left the folder`);
      }
      const sidecar = path.join(dir, photo.file.replace(/\.[^.]+$/, ".xmp"));
      if (photo.sidecar) continue; // the photo's own sidecar moved along and keeps its content
      if (rating[list] === null) {
        assert.ok(!fs.existsSync(sidecar), `no rating sidecar for the reject ${photo.file}`);
      } else {
        assert.match(fs.readFileSync(sidecar, "utf8"), new RegExp(`xmp:Rating="${rating[list]}"`), sidecar);
      }
    }
    assert.ok(ownSidecars.size > 0);
    for (const photo of manifest.photos.filter((x) => x.sidecar)) {
      const moved = fs.readFileSync(path.join(shoot, FOLDERS[listOf(photo.file)], photo.sidecar), "utf8");
      assert.equal(moved, ownSidecars.get(photo.sidecar), `${photo.sidecar} keeps its own content`);
    }
  });

  // The page after an undo and the rescan that follows it: the first run's decisions again.
  const restoredPage = (what) =>
    pageWhere(
      (q, shown, want) =>
        q.screen === "main" &&
        (q.exportMsg ?? "").startsWith("已撤销归档") &&
        shown(q) === want.count &&
        JSON.stringify(q.rows.map((r) => [r.label, r.done])) === JSON.stringify(want.rows),
      { count: SHOOT.count, rows: settled.rows.map((r) => [r.label, r.done]) },
      what,
    );

  test("undo from the side panel puts every file back and the rescan restores the decisions", async () => {
    await app.click(await app.find("aside .undo-filing"));
    const p = await restoredPage("the rescan after the undo");
    assert.match(p.exportMsg, /^已撤销归档：\d+ 个文件回到原处$/);
    assert.equal(p.undoButton, null, "nothing left to undo");
    assert.equal(p.head, settled.head);
    assert.equal(p.exportLabel, settled.exportLabel);
    const after = fileTree(shoot);
    delete after[STATE_FILE]; // written again by the page, from the restored decisions
    const wanted = { ...beforeFiling };
    delete wanted[STATE_FILE];
    assert.deepEqual(after, wanted, "every file back at its old path, byte for byte; rating sidecars gone");
    assert.ok(!fs.existsSync(path.join(shoot, JOURNAL)), "the journal is gone");
    for (const folder of Object.values(FOLDERS))
      assert.ok(!fs.existsSync(path.join(shoot, folder)), `${folder} removed`);
    assert.deepEqual(
      JSON.parse(fs.readFileSync(stateFile(), "utf8")),
      stateBefore,
      "the decisions of before the filing",
    );
  });

  test("a filed folder chosen again offers the undo on the welcome screen", async () => {
    await app.click(await app.find("button.export"));
    await pageUntil((q) => q.undoButton !== null, "the second filing");
    await app.click(await app.find(".back-home"));
    await pageUntil((q) => q.screen === "welcome", "the welcome screen");
    await app.click(await app.find(".lb-btn"));
    let p = await pageUntil(
      (q) => q.screen === "welcome" && q.filed !== null,
      "the filed folder on the welcome screen",
    );
    assert.equal(p.filed, `这个文件夹已经归档：${SHOOT.count} 张照片在三个子文件夹里。`);
    assert.equal(p.welcomeUndo, "撤销归档");
    await shot("page-welcome-filed");
    await app.click(await app.find(".welcome .undo-filing"));
    p = await restoredPage("the rescan after the undo from the welcome screen");
    assert.match(p.exportMsg, /^已撤销归档：\d+ 个文件回到原处$/);
    const after = fileTree(shoot);
    delete after[STATE_FILE];
    const wanted = { ...beforeFiling };
    delete wanted[STATE_FILE];
    assert.deepEqual(after, wanted, "every file back again");
  });
});
