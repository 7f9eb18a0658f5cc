// No filing before the scan has ended, on the real window: while a scan runs (held paused in the
// core once the first groups have arrived, so the page is on the main screen with the scan still
// under way), F and a click on the finalize button change nothing on disk, the button is off with
// its reason beside it and as its description, and F says the same in the hint line. Once the
// scan has ended, F files the folder as before. Writes file-after-scan-waiting.png.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { fileTree, makeShoot, startApp } from "./harness.mjs";

// Five chunks of the scan: the pause sent on the first groups lands long before the last chunk.
// Photos of 1,200 pixels make the scan last a few seconds: on a loaded machine the page may see
// its first events most of a second late, and small photos were all read by then.
const SHOOT = { count: 120, size: 1200, seed: 11 };
const STATE_FILE = ".quenvo_state.json";
const SUBFOLDERS = ["1_淘汰废片", "2_备选", "3_精选"];
const REASON = "扫描中，完成后才能归档";

const readPage = () => {
  const text = (css) => document.querySelector(css)?.textContent ?? null;
  const button = document.querySelector("button.export");
  const described = button?.getAttribute("aria-describedby");
  return {
    screen:
      ["welcome", "scanning", "main", "rejected-view"].find((c) => document.querySelector(`#root > .${c}`)) ??
      null,
    held: window.__heldScan === true,
    head: text(".side-head b"),
    hint: text(".hint"),
    exportLabel: button?.textContent ?? null,
    exportDisabled: button?.disabled ?? null,
    exportTitle: button?.getAttribute("title") ?? null,
    exportDescription: described ? (document.getElementById(described)?.textContent ?? null) : null,
    reasonLine: text(".finalize-reason"),
    exportMsg: text(".export-msg"),
  };
};

describe("no filing before the scan has ended", () => {
  let app;
  let shoot;
  before(async () => {
    ({ dir: shoot } = makeShoot({ prefix: "quenvo-wait-", folderName: "wait shoot", ...SHOOT }));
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
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const loosePhotos = () => fs.readdirSync(shoot).filter((f) => /^IMG_\d{4}\.JPG$/.test(f));

  test("while the scan runs, F and the finalize button change nothing on disk and say why", async () => {
    // Holds the scan in the core as soon as the first groups arrive; the page still counts it
    // as running, as it would a scan that is simply long.
    await app.execute(() => {
      const q = window.__quenvo;
      q.listen("scan-groups", () => {
        if (window.__heldScan) return;
        window.__heldScan = true;
        q.invoke("pause_scan", { paused: true });
      });
    });
    await app.click(await app.find(".lb-btn"));
    let p = await pageUntil((q) => q.screen === "main" && q.held, "the first groups", null, 120_000);

    // A kept photo: only the running scan keeps the button off.
    await app.execute(() => document.querySelector(".arena")?.focus());
    await app.pressKeys(["a"]);
    p = await pageUntil((q) => /已选 [1-9]/.test(q.head ?? ""), "a decision");
    const stateFile = path.join(shoot, STATE_FILE);
    // Decisions are saved a moment after they are made; a loaded machine takes longer.
    for (let i = 0; i < 300 && !fs.existsSync(stateFile); i++) await sleep(100);
    assert.ok(fs.existsSync(stateFile), "the decision was saved");
    assert.equal(p.exportDisabled, true);
    assert.equal(p.exportTitle, REASON);
    assert.equal(p.exportDescription, REASON);
    assert.equal(p.reasonLine, REASON);
    const before = fileTree(shoot);

    await app.pressKeys(["f"]);
    p = await pageUntil((q, reason) => q.hint === reason, "the reason in the hint line", REASON);
    await app.click(await app.find("button.export")).catch(() => {});
    await app.execute(() => document.querySelector("button.export").click());
    await app.pressKeys(["f"]);
    await sleep(1500);
    p = await page();
    assert.equal(p.exportMsg, null, "no filing result");
    assert.equal(p.hint, REASON);
    assert.deepEqual(fileTree(shoot), before, "nothing changed on disk");
    for (const sub of SUBFOLDERS) assert.ok(!fs.existsSync(path.join(shoot, sub)), `no ${sub}`);
    await app.shot("file-after-scan-waiting");
  });

  test("once the scan has ended, F files the folder as before", async () => {
    const answer = await app.invoke("pause_scan", { paused: false });
    assert.ok(!("err" in answer), JSON.stringify(answer));
    let p = await pageUntil(
      (q) => q.exportDisabled === false && q.reasonLine === null,
      "the scan's end",
      null,
      120_000,
    );
    assert.notEqual(p.hint, REASON, "the hint line is the duel's own again");
    assert.equal(p.exportDescription, null);
    await app.execute(() => document.querySelector(".arena")?.focus());
    await app.pressKeys(["f"]);
    p = await pageUntil((q) => (q.exportMsg ?? "").startsWith("归档完成"), "the filing", null, 60_000);
    assert.equal(p.exportLabel, "✓ 本文件夹已归档");
    for (const sub of SUBFOLDERS) assert.ok(fs.existsSync(path.join(shoot, sub)), `${sub} made`);
    assert.deepEqual(loosePhotos(), [], "every photo filed");
  });
});
