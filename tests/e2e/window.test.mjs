// The window itself, driven from outside: size and title, the page from memory, the command
// and event channels, the asset scheme's scope, reload, dialogs' test seams, and the process's
// start-up failures and single instance. Prints the measured command round trip and event rate.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { artifactPath, binary, startApp, startDesktop } from "./harness.mjs";
import { greyPng } from "./png.mjs";

const TITLE = "昆沃 Quenvo · 疾风选片";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

describe("the window", () => {
  let app;
  before(async () => {
    app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: "/srv/shoot 照片", QUENVO_TEST_CONFIRM: "ok" } });
    await app.waitFor(() => document.readyState === "complete", { what: "the page to load" });
  });
  after(() => app?.close());

  test('opens one window titled "昆沃 Quenvo · 疾风选片" with an inner size of 1280 × 800', async () => {
    const windows = app.windowsTitled(TITLE);
    assert.equal(windows.length, 1, windows.join("\n"));
    assert.match(windows[0], / 1280x800\+/);
    assert.deepEqual(await app.execute(() => [window.innerWidth, window.innerHeight]), [1280, 800]);
    assert.deepEqual(await app.windowHandles().then((handles) => handles.length), 1);
  });

  test("cannot be made smaller than 960 × 640, and grows without limit", async () => {
    const cases = [
      { ask: [600, 400], inner: [960, 640] },
      { ask: [900, 1000], inner: [960, 1000] },
      { ask: [1900, 1050], inner: [1900, 1050] },
      { ask: [1280, 800], inner: [1280, 800] },
    ];
    for (const { ask, inner } of cases) {
      await app.setWindowRect({ width: ask[0], height: ask[1] });
      const seen = await app.waitFor(
        `const size = [window.innerWidth, window.innerHeight];
        return size[0] === ${inner[0]} && size[1] === ${inner[1]} ? size : null;`,
        {
          timeoutMs: 5000,
          what: `an inner size of ${inner.join(" × ")} after asking for ${ask.join(" × ")}`,
        },
      );
      assert.deepEqual(seen, inner);
    }
  });

  test("serves the page from memory with the content type of each kind", async () => {
    const served = await app.executeAsync(async function (done) {
      const urls = new Set(["/index.html"]);
      for (const s of document.querySelectorAll("script[src]")) urls.add(new URL(s.src).pathname);
      for (const l of document.querySelectorAll("link[href]")) urls.add(new URL(l.href).pathname);
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSFontFaceRule) {
            for (const m of rule.style.getPropertyValue("src").matchAll(/url\("?([^")]+)"?\)/g)) {
              urls.add(new URL(m[1], sheet.href).pathname);
            }
          }
        }
      }
      urls.add("/no-such-file.js");
      const answers = [];
      for (const url of urls) {
        const response = await fetch(url);
        const body = await response.arrayBuffer();
        answers.push({
          url,
          status: response.status,
          type: response.headers.get("content-type"),
          size: body.byteLength,
        });
      }
      done({
        href: location.href,
        moduleScripts: document.querySelectorAll('script[type="module"]').length,
        sheets: document.styleSheets.length,
        answers,
      });
    });
    assert.equal(served.href, "app://localhost/index.html");
    assert.ok(served.moduleScripts >= 1, "one script module");
    assert.ok(served.sheets >= 1, "one style sheet");
    const expectedType = {
      ".html": /^text\/html/,
      ".js": /^text\/javascript/,
      ".css": /^text\/css/,
      ".woff2": /^font\/woff2$/,
      ".svg": /^image\/svg\+xml$/,
    };
    const kinds = new Set();
    for (const answer of served.answers) {
      if (answer.url === "/no-such-file.js") {
        assert.equal(answer.status, 404, "a file the page does not have");
        continue;
      }
      const kind = path.extname(answer.url);
      kinds.add(kind);
      assert.equal(answer.status, 200, answer.url);
      assert.ok(answer.size > 0, `${answer.url} has content`);
      assert.match(answer.type, expectedType[kind] ?? /./, answer.url);
    }
    for (const kind of [".html", ".js", ".css", ".woff2", ".svg"])
      assert.ok(kinds.has(kind), `the page refers to a ${kind} file`);
  });

  test("answers a command with its result, and with its error text unchanged", async () => {
    assert.deepEqual(await app.invoke("load_session", { folder: app.home }), { ok: null });
    const failed = await app.invoke("save_session", {
      folder: path.join(app.home, "missing", "deeper"),
      data: "{}",
    });
    assert.equal(typeof failed.err, "string");
    assert.match(failed.err, /^.+ \(os error 2\)$/);
    // A task command's error text comes back the same way.
    const empty = path.join(app.home, "empty shoot");
    fs.mkdirSync(empty);
    assert.deepEqual(await app.invoke("scan_folder", { folder: empty }), { err: "文件夹里没有找到照片" });

    // The round trip of an inline command, measured inside the page over runs of 100 calls
    // (the page's clock is too coarse for a single call).
    const measure = (command, args) =>
      app.executeAsync(
        async function (command, args, done) {
          const runs = [];
          for (let run = 0; run < 5; run++) {
            const start = performance.now();
            for (let i = 0; i < 100; i++) await window.__quenvo.invoke(command, args);
            runs.push((performance.now() - start) / 100);
          }
          done(runs);
        },
        command,
        args,
      );
    const inline = await measure("pause_scan", { paused: false });
    const task = await measure("export_winners", { photos: [], dest: app.home });
    console.log(
      `# command round trip (median of 5 runs of 100 calls): inline pause_scan ` +
        `${median(inline).toFixed(3)} ms, task export_winners ${median(task).toFixed(3)} ms`,
    );
  });

  test("rejects a missing or mistyped argument and an unknown command with a text", async () => {
    const cases = [
      { command: "pause_scan", args: { paused: "yes" }, names: ["pause_scan", "paused"] },
      { command: "pause_scan", args: { paused: 1 }, names: ["pause_scan", "paused"] },
      { command: "pause_scan", args: {}, names: ["pause_scan", "paused"] },
      { command: "save_session", args: { folder: app.home }, names: ["save_session", "data"] },
      {
        command: "finalize",
        args: { folder: app.home, rejects: [], candidates: {} },
        names: ["finalize", "candidates"],
      },
      { command: "scan_folder", args: { folder: 42 }, names: ["scan_folder", "folder"] },
      { command: "pause_scan", args: [true], names: ["pause_scan"] },
      { command: "open_file", args: {}, names: ["open_file"] },
    ];
    for (const { command, args, names } of cases) {
      const answer = await app.invoke(command, args);
      assert.equal(
        typeof answer.err,
        "string",
        `${command} ${JSON.stringify(args)} → ${JSON.stringify(answer)}`,
      );
      for (const name of names) assert.ok(answer.err.includes(name), `"${answer.err}" names ${name}`);
    }
    assert.deepEqual(await app.invoke("cancel_scan"), { ok: null }, "arguments may be left out");
    await app.invoke("pause_scan", { paused: false });
  });

  test("delivers events from a worker in order, at a high rate, buffered until the first listener", async () => {
    const count = 50_000;
    const result = await app.executeAsync(async function (count, done) {
      const q = window.__quenvo;
      // Sent before anyone listens: kept for the first listener.
      await q.invoke("automation_emit_events", { event: "e2e-early", count: 5 });
      await new Promise((resolve) => setTimeout(resolve, 300));
      const early = [];
      const stopEarly = q.listen("e2e-early", (payload) => early.push(payload.seq));
      await new Promise((resolve) => setTimeout(resolve, 50));
      stopEarly();

      const seen = [];
      let outOfOrder = 0;
      let finish;
      const finished = new Promise((resolve) => {
        finish = resolve;
      });
      const start = performance.now();
      let last = 0;
      const stop = q.listen("e2e-burst", (payload) => {
        if (payload.seq !== seen.length) outOfOrder++;
        seen.push(payload.seq);
        if (seen.length === count) {
          last = performance.now();
          finish();
        }
      });
      const answer = await q.invoke("automation_emit_events", { event: "e2e-burst", count });
      await Promise.race([finished, new Promise((resolve) => setTimeout(resolve, 30000))]);
      stop();
      // After unlisten nothing more arrives.
      await q.invoke("automation_emit_events", { event: "e2e-burst", count: 10 });
      await new Promise((resolve) => setTimeout(resolve, 300));
      done({ early, received: seen.length, outOfOrder, answer, ms: last - start });
    }, count);
    assert.deepEqual(result.early, [0, 1, 2, 3, 4]);
    assert.equal(result.answer, null);
    assert.equal(result.received, count, "every event arrives, and none after unlisten");
    assert.equal(result.outOfOrder, 0);
    console.log(
      `# event throughput: ${count} events in ${result.ms.toFixed(0)} ms = ` +
        `${Math.round(count / (result.ms / 1000))} events/s`,
    );
  });

  test("loads images through the asset scheme only from inside the access scope", async () => {
    const inside = path.join(app.home, "shoot 照片 100% done", "frame a%20b 1.png");
    const outsideDir = path.join(path.dirname(app.home), "outside");
    const outside = path.join(outsideDir, "secret.png");
    fs.mkdirSync(path.dirname(inside), { recursive: true });
    fs.mkdirSync(outsideDir, { recursive: true });
    fs.writeFileSync(inside, greyPng(3, 2));
    fs.writeFileSync(outside, greyPng(5, 4));
    fs.writeFileSync(path.join(app.home, "image.txt"), greyPng(5, 4));
    fs.symlinkSync(outside, path.join(app.home, "escape.png"));

    const cases = [
      { path: inside, width: 3 },
      { path: outside, width: 0 },
      { path: `${app.home}/../outside/secret.png`, width: 0 },
      { path: path.join(app.home, "escape.png"), width: 0 },
      { path: path.join(app.home, "image.txt"), width: 0 },
      { path: path.join(app.home, "missing.png"), width: 0 },
      { path: "/etc/hostname", width: 0 },
    ];
    const widths = await app.executeAsync(
      async function (paths, done) {
        const load = (src) =>
          new Promise((resolve) => {
            const image = new Image();
            image.onload = () => resolve(image.naturalWidth);
            image.onerror = () => resolve(0);
            image.src = src;
          });
        const widths = [];
        for (const p of paths) widths.push(await load("asset://localhost/" + encodeURIComponent(p)));
        done(widths);
      },
      cases.map((c) => c.path),
    );
    cases.forEach((c, i) => assert.equal(widths[i], c.width, c.path));
  });

  test("answers the folder chooser and the confirmation through the test seams", async () => {
    const answers = await app.executeAsync(async function (done) {
      done([
        await window.__quenvo.pickFolder("选择照片文件夹"),
        await window.__quenvo.confirm("确定？", "昆沃"),
      ]);
    });
    assert.deepEqual(answers, ["/srv/shoot 照片", true]);
    const opened = await app.executeAsync(async function (done) {
      window.__quenvo.openPath("/no/such/folder").then(
        () => done("opened"),
        (e) => done(e),
      );
    });
    assert.equal(typeof opened, "string");
    assert.notEqual(opened, "opened", "a missing folder is not opened");
  });

  test("a reload serves the same page and keeps the one window", async () => {
    const before = await app.execute(() => document.documentElement.outerHTML.length);
    await app.execute(() => {
      window.__beforeReload = true;
    });
    await app.refresh();
    await app.waitFor(() => document.readyState === "complete" && !window.__beforeReload, {
      what: "the reloaded page",
    });
    assert.equal(await app.url(), "app://localhost/index.html");
    assert.equal((await app.windowHandles()).length, 1);
    assert.equal(app.windowsTitled(TITLE).length, 1);
    assert.deepEqual(await app.invoke("load_session", { folder: app.home }), { ok: null });
    assert.ok(before > 0);
  });

  test("stays on its own page: no navigation elsewhere, no second window", async () => {
    const targets = [
      "https://example.invalid/",
      "file:///etc/hostname",
      "data:text/html,<p>x</p>",
      `asset://localhost/${encodeURIComponent("/etc/hostname")}`,
    ];
    for (const target of targets) {
      await app.execute((url) => {
        location.href = url;
      }, target);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal(await app.url(), "app://localhost/index.html", target);
    }
    await app.execute(() => {
      window.open("app://localhost/index.html", "_blank");
    });
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await app.windowHandles()).length, 1);
    assert.equal(app.windowsTitled(TITLE).length, 1);
  });

  test("shows the page (screenshot for a human look)", async () => {
    await app.execute(() => document.fonts.ready.then(() => true));
    await new Promise((resolve) => setTimeout(resolve, 500));
    const file = await app.screenshot("window");
    const bytes = fs.readFileSync(file);
    assert.deepEqual([...bytes.subarray(1, 4)], [0x50, 0x4e, 0x47], "a PNG");
    assert.equal(bytes.readUInt32BE(16), 1280, "as wide as the window");
    console.log(`# screenshot: ${file}`);
  });
});

describe("the process", () => {
  test("without a display it exits with status 101 and one line on standard error", () => {
    const env = { ...process.env, HOME: process.env.HOME ?? "/tmp" };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(binary, [], { env, encoding: "utf8", timeout: 30_000 });
    assert.equal(run.status, 101, run.stderr);
    const lines = run.stderr.trim().split("\n");
    assert.equal(lines.length, 1, run.stderr);
    assert.match(lines[0], /running the application failed/);
  });

  test("answers --version and --help without a display, and refuses what it does not know", () => {
    const env = { ...process.env, HOME: process.env.HOME ?? "/tmp" };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const cases = [
      { args: ["--version"], status: 0, out: /^quenvo \d+\.\d+\.\d+\n$/ },
      { args: ["--help"], status: 0, out: /--version[\s\S]*--automation[\s\S]*quenvo-cli/ },
      { args: ["--no-such-option"], status: 2, err: /--no-such-option/ },
      { args: ["/some/folder"], status: 2, err: /no arguments/ },
    ];
    for (const { args, status, out, err } of cases) {
      const run = spawnSync(binary, args, { env, encoding: "utf8", timeout: 30_000 });
      assert.equal(run.status, status, `${args}: ${run.stderr}`);
      if (out) assert.match(run.stdout, out, args.join(" "));
      if (err) assert.match(run.stderr, err, args.join(" "));
    }
  });

  test("a second launch raises the first window instead of opening another", async () => {
    const desktop = await startDesktop();
    const log = fs.openSync(artifactPath(`second-launch-${process.pid}.log`), "w");
    const first = spawn(binary, [], { env: desktop.env, stdio: ["ignore", log, log] });
    try {
      const deadline = Date.now() + 30_000;
      while (desktop.windowsTitled(TITLE).length === 0) {
        assert.ok(Date.now() < deadline, "the first window opens");
        assert.equal(first.exitCode, null, "the first instance keeps running");
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      const second = spawnSync(binary, [], { env: desktop.env, encoding: "utf8", timeout: 30_000 });
      assert.equal(second.status, 0, second.stderr);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(desktop.windowsTitled(TITLE).length, 1);
      assert.equal(first.exitCode, null, "the first instance is still running");
    } finally {
      first.kill("SIGKILL");
      fs.closeSync(log);
      await desktop.close();
    }
  });
});
