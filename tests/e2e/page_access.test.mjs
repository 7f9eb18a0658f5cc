// The page in English and within reach of the keyboard and of assistive technology, on the real
// window started under LANG=en_US.UTF-8. Every screen of a run — welcome, the welcome screen with
// the core's error for a folder without photos, scanning (paused), the duel, the keys overlay,
// the single view, the review, the lightbox and the filing result — is checked by axe-core (its
// source injected from ui/node_modules; serious and critical violations fail), must show no
// Chinese text, and is written as en-<screen>.png to the artefacts folder. On the way: group rows are buttons chosen by
// Enter, the duel's pictures say which side and which file they are, and the lightbox opens with
// the focus inside, keeps Tab there, closes on Escape and hands the focus back.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { makeShoot, repoRoot, startApp } from "./harness.mjs";

// Large enough frames that the first chunk of the scan lasts while the page pauses it.
const SHOOT = { count: 30, size: 2400, seed: 5 };
const AXE = path.join(repoRoot, "ui/node_modules/axe-core/axe.min.js");
const KEY = { enter: "\uE007", escape: "\uE00C", tab: "\uE004", down: "\uE015" };
// Han characters, CJK punctuation and full-width forms.
const CHINESE = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;

// What the page shows, read in one call.
const readPage = () => {
  const all = (css) => [...document.querySelectorAll(css)];
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  const focused = document.activeElement;
  return {
    lang: document.documentElement.lang,
    screen:
      ["welcome", "scanning", "main", "rejected-view"].find((c) => document.querySelector(`#root > .${c}`)) ??
      null,
    shown: document.body.innerText,
    errorLine: text(".welcome .error"),
    count: text(".scan-count"),
    pauseButton: text(".scan-btns button"),
    current: document.querySelector(".scan-current") !== null,
    reviewButton: text(".side-head button"),
    rows: all(".group-item").map((r) => ({
      tag: r.tagName,
      label: r.querySelector(".label").textContent,
      active: r.classList.contains("active"),
      current: r.getAttribute("aria-current"),
    })),
    duel: all(".duel figure").map((f) => ({
      tag: f.querySelector(".zoom-box").tagName,
      alt: f.querySelector(".zoom-box img").alt,
      file: f.querySelector(".file").textContent,
      loaded: f.querySelector(".zoom-box img").complete && f.querySelector(".zoom-box img").naturalWidth > 0,
    })),
    single: text(".single-state span"),
    cells: all(".cell-photo").map((b) => ({ tag: b.tagName, file: b.querySelector("img").alt })),
    lightbox: document.querySelector(".lightbox")
      ? {
          role: document.querySelector(".lightbox").getAttribute("role"),
          loaded: document.querySelector(".lightbox img").complete,
        }
      : null,
    keysHelp: document.querySelector(".keys-help") !== null,
    focus: {
      keysHelp: Boolean(focused?.closest(".keys-help")),
      inLightbox: Boolean(focused?.closest(".lightbox")),
      tag: focused?.tagName ?? null,
      text: focused?.textContent ?? null,
      cell: all(".cell-photo").indexOf(focused),
      cellFile: focused?.classList.contains("cell-photo") ? focused.querySelector("img").alt : null,
      row: all(".group-item").indexOf(focused),
    },
    exportMsg: text(".export-msg"),
  };
};

describe("the page in English, by keyboard, checked by axe-core", () => {
  let app;
  let scratch;
  let shoot;
  let staged;
  before(async () => {
    ({ dir: staged } = makeShoot({
      prefix: "quenvo-access-",
      folderName: "staged",
      count: SHOOT.count,
      size: SHOOT.size,
      seed: SHOOT.seed,
    }));
    scratch = path.dirname(staged);
    shoot = path.join(scratch, "shoot");
    fs.mkdirSync(shoot); // empty at first: the scan's error shows on the welcome screen
    app = await startApp({
      env: { LANG: "en_US.UTF-8", QUENVO_TEST_PICK_FOLDER: shoot, QUENVO_TEST_CONFIRM: "ok" },
    });
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    await app.execute(`${fs.readFileSync(AXE, "utf8")}\nreturn typeof window.axe;`);
  });
  after(async () => {
    await app?.close();
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
  });

  const page = () => app.read(readPage);
  const pageUntil = (check, what, arg = null, timeoutMs = 60_000) =>
    app.readUntil(readPage, check, what, arg, timeoutMs);
  const focusOn = (css, index = 0) =>
    app.execute(
      (c, i) => {
        document.querySelectorAll(c)[i].focus();
      },
      css,
      index,
    );

  // Serious and critical findings of axe-core on the page as it is, one line each.
  const violations = async () => {
    const found = await app.executeAsync(`const done = arguments[0];
      axe.run(document, { resultTypes: ['violations'] }).then(
        (r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
          nodes: v.nodes.map((n) => n.target.join(' ') + (n.failureSummary ? ': ' + n.failureSummary.replace(/\\s+/g, ' ') : '')) }))),
        (e) => done([{ id: 'axe-failed', impact: 'critical', help: String(e), nodes: [] }]));`);
    return found.filter((v) => v.impact === "serious" || v.impact === "critical");
  };

  // One screen: axe-core finds nothing serious, nothing Chinese is shown, and its picture is kept.
  const check = async (name) => {
    await app.shot(`en-${name}`);
    const p = await page();
    assert.equal(p.lang, "en", "the document says it is English");
    const chinese = p.shown.split("\n").filter((line) => CHINESE.test(line));
    assert.deepEqual(chinese, [], `${name}: lines with Chinese text`);
    const serious = await violations();
    assert.deepEqual(
      serious,
      [],
      `${name}: axe-core found ${serious.map((v) => `${v.id} (${v.impact}) ${v.nodes.join(" | ")}`).join("; ")}`,
    );
    return p;
  };

  test("welcome, and the core's error for a folder without photos, in English", async () => {
    let p = await check("welcome");
    assert.match(p.shown, /Choose a photo folder →/);
    await app.click(await app.find(".lb-btn"));
    p = await pageUntil((q) => q.errorLine !== null, "the error line");
    assert.equal(p.errorLine, "No photos found in the folder");
    await check("welcome-error");
  });

  test("the scanning screen, paused", async () => {
    fs.rmdirSync(shoot);
    fs.renameSync(staged, shoot);
    // Pressed from inside the page the moment the first thumbnail shows, before the first chunk ends.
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
    const p = await pageUntil(
      (q) => q.screen === "scanning" && q.current && q.pauseButton === "▶ Resume",
      "the paused scan",
    );
    assert.match(p.count, new RegExp(`^\\d+ / ${SHOOT.count} · \\d+ set aside$`));
    await check("scanning");
    await app.click(await app.find(".scan-btns button"));
  });

  test("group rows are buttons chosen by Enter; the duel names its sides and files", async () => {
    // The whole result: every photo in a row or in the review.
    let p = await pageUntil(
      (q, count) => {
        // Not while the scan's progress line shows: the review then counts records still to come.
        if (q.screen !== "main" || q.reviewButton === null || document.querySelector(".scan-line"))
          return false;
        const inRows = q.rows.reduce((n, r) => n + Number(/ · (\d+) photos?/.exec(r.label)[1]), 0);
        return inRows + Number(/^Review (\d+)$/.exec(q.reviewButton)[1]) === count;
      },
      "the scan result",
      SHOOT.count,
    );
    assert.ok(
      p.rows.every((r) => r.tag === "BUTTON"),
      "every row is a button",
    );
    assert.deepEqual(
      p.rows.map((r) => r.current),
      p.rows.map((r) => (r.active ? "true" : null)),
    );

    // A group of two or more, reached by Tab-able rows and Enter.
    const duelRow = p.rows.findIndex(
      (r) => Number(/ · (\d+) photos?/.exec(r.label)[1]) >= 2 && !r.label.includes("✓"),
    );
    assert.ok(duelRow >= 0, "the shoot has a group to compare");
    await focusOn(".group-item", duelRow);
    await app.pressKeys([KEY.enter]);
    p = await pageUntil(
      (q, row) => q.rows[row]?.active && q.duel.length === 2 && q.duel.every((f) => f.loaded),
      "the duel of the chosen row",
      duelRow,
    );
    assert.equal(p.focus.row, duelRow, "the focus stays on the row");
    assert.deepEqual(
      p.duel.map((f) => f.tag),
      ["BUTTON", "BUTTON"],
    );
    assert.equal(p.duel[0].alt, `Left: ${p.duel[0].file.replace(/^← /, "")}`);
    assert.equal(p.duel[1].alt, `Right: ${p.duel[1].file.replace(/ →$/, "")}`);
    await check("duel");

    // The keys overlay ("?"): a dialog with the focus inside, in English, closed by Escape.
    await app.pressKeys(["?"]);
    p = await pageUntil((q) => q.keysHelp, "the keys overlay");
    assert.equal(p.focus.keysHelp, true, "the overlay has the focus");
    await check("keys");
    await app.pressKeys([KEY.escape]);
    p = await pageUntil((q) => !q.keysHelp, "the keys overlay closed");
    assert.equal(p.focus.row, duelRow, "the focus is back on the row");

    // Keep all; the decision moves on, and Enter on the row brings the decided group back.
    await app.pressKeys(["a"]);
    p = await pageUntil((q, row) => !q.rows[row].active || q.single !== null, "the decision", duelRow);
    await focusOn(".group-item", duelRow);
    await app.pressKeys([KEY.enter]);
    p = await pageUntil(
      (q, row) => q.rows[row].active && q.single !== null,
      "the single view of the decided group",
      duelRow,
    );
    assert.match(p.single, /^✓ Kept \d+ photos? of this group$/);
    await check("single");
  });

  test("the review and its lightbox, by keyboard", async () => {
    await app.click(await app.find(".side-head button"));
    let p = await pageUntil((q) => q.screen === "rejected-view" && q.cells.length >= 2, "the review grid");
    assert.ok(
      p.cells.every((c) => c.tag === "BUTTON"),
      "every picture of the grid is a button",
    );
    await check("review");

    // Enter on the second picture opens the lightbox with the focus inside; Tab stays inside.
    await focusOn(".cell-photo", 1);
    await app.pressKeys([KEY.enter]);
    p = await pageUntil(
      (q) => q.lightbox?.loaded && q.focus.inLightbox,
      "the lightbox with the focus inside",
    );
    assert.equal(p.lightbox.role, "dialog");
    await check("lightbox");
    await app.pressKeys([KEY.tab]);
    p = await page();
    assert.ok(p.focus.inLightbox && p.focus.tag === "BUTTON", "Tab goes to the recall button");
    await app.pressKeys([KEY.tab]);
    assert.ok((await page()).focus.inLightbox, "and stays in the lightbox");

    // Escape closes it, and the focus is back on the picture that opened it.
    await app.pressKeys([KEY.escape]);
    p = await pageUntil((q) => q.lightbox === null, "the lightbox closed by Escape");
    assert.equal(p.focus.cell, 1, "the focus is back on the picture that opened the lightbox");

    // Recalling from the lightbox: the focus goes to the picture that took the recalled one's place.
    const recalled = p.cells[1].file;
    await app.pressKeys([KEY.enter]);
    await pageUntil((q) => q.lightbox !== null && q.focus.inLightbox, "the lightbox again");
    await app.pressKeys([KEY.tab, KEY.enter]);
    p = await pageUntil(
      (q, file) => q.lightbox === null && !q.cells.some((c) => c.file === file),
      "the recall",
      recalled,
    );
    assert.equal(p.focus.cell, 1, "the next picture has the focus");
    assert.notEqual(p.focus.cellFile, recalled);
  });

  test("the filing result", async () => {
    await app.click(await app.find(".rejected-view header button"));
    await pageUntil((q) => q.screen === "main", "the main screen");
    await app.click(await app.find("button.export"));
    const p = await pageUntil((q) => q.exportMsg !== null, "the filing result");
    assert.match(p.exportMsg, /^Filed: \d+ rejected · \d+ candidates? · \d+ picked$/);
    await check("filed");
  });
});
