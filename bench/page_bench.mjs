// Page benchmark: builds bench/page (the real page components and controller over a fake bridge
// and a synthetic shoot) with the page's own Vite, serves it locally and runs it in headless
// Chromium, driven over the DevTools pipe, once per shoot size (2,000 and 20,000 photos unless
// given). Prints the time from the scan's answer to the painted main screen, a streamed scan, the
// cost of a duel step, group and review moves and scrolls up to the painted frame, the filmstrip
// and the compare grid over bursts of 2 to 200 frames, the elements in the document and the
// script heap. Needs Debian's chromium; the tests never depend on it.
//
//   node bench/page_bench.mjs [photos ...]     (after `npm ci` in ui/)
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, "..", "ui");
const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const TIMEOUT_MS = 600_000;
// PAGE_BENCH_PROFILE=file.cpuprofile: records the script's CPU profile of the last size (an
// unminified build) and prints, for each phase the page wraps in console.profile, the functions
// that took the most time themselves.
const PROFILE = process.env.PAGE_BENCH_PROFILE ?? "";
const SIZES = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
if (SIZES.length === 0) SIZES.push(2_000, 20_000);

if (!fs.existsSync(CHROMIUM)) {
  console.error(`no Chromium at ${CHROMIUM} (apt-get install chromium, or set CHROMIUM)`);
  process.exit(2);
}

const out = fs.mkdtempSync(path.join(os.tmpdir(), "quenvo-page-bench-"));
const { build } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const react = (
  await import(pathToFileURL(path.join(ui, "node_modules/@vitejs/plugin-react/dist/index.js")).href)
).default;
const modules = (name) => path.join(ui, "node_modules", name);
await build({
  root: path.join(here, "page"),
  configFile: false,
  logLevel: "warn",
  plugins: [react()],
  resolve: { alias: { react: modules("react"), "react-dom": modules("react-dom") } },
  build: { outDir: out, emptyOutDir: true, target: "es2022", assetsInlineLimit: 0, minify: !PROFILE },
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
const server = http.createServer((req, res) => {
  const file = path.join(out, decodeURIComponent(new URL(req.url, "http://x").pathname));
  if (!file.startsWith(out) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    const index = path.join(out, "index.html");
    res.writeHead(file.endsWith("/") || file === out ? 200 : 404, { "content-type": "text/html" });
    res.end(file.endsWith("/") || file === out ? fs.readFileSync(index) : "");
    return;
  }
  res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
  res.end(fs.readFileSync(file));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "quenvo-page-bench-profile-"));
const chrome = spawn(
  CHROMIUM,
  [
    "--headless=new",
    "--no-sandbox",
    "--disable-gpu",
    "--remote-debugging-pipe",
    // gc() and exact heap figures for the memory lines.
    "--js-flags=--expose-gc",
    "--enable-precise-memory-info",
    "--window-size=1280,800",
    `--user-data-dir=${profile}`,
    "about:blank",
  ],
  { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] },
);

// The DevTools protocol over the pipe: NUL-terminated JSON messages.
let nextId = 1;
/** Profiles of the phases the page wraps in console.profile, while profiling. */
const phaseProfiles = [];
const pending = new Map();
let buffered = "";
chrome.stdio[4].on("data", (chunk) => {
  buffered += chunk.toString("utf8");
  let end;
  while ((end = buffered.indexOf("\0")) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.method === "Profiler.consoleProfileFinished") phaseProfiles.push(message.params);
    const waiter = pending.get(message.id);
    if (waiter) {
      pending.delete(message.id);
      if (message.error) waiter.reject(new Error(JSON.stringify(message.error)));
      else waiter.resolve(message.result);
    }
  }
});
const send = (method, params = {}, sessionId) =>
  new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    chrome.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
  });

const finish = async (status) => {
  const exited = new Promise((r) => chrome.once("exit", r));
  chrome.kill("SIGKILL");
  await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
  server.close();
  if (PROFILE) console.log(`  (the profiled build stays in ${out})`);
  else fs.rmSync(out, { recursive: true, force: true });
  try {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {
    /* left in tmp */
  }
  process.exit(status);
};
setTimeout(() => {
  console.error("page benchmark timed out");
  finish(1);
}, TIMEOUT_MS).unref();

const ms = (x) => (x < 10 ? x.toFixed(2) : x.toFixed(0));
const line = (label, v) =>
  console.log(
    `  ${label.padEnd(44)} median ${ms(v.median).padStart(6)} ms  90 % ${ms(v.p90).padStart(6)} ms  max ${ms(v.max).padStart(6)} ms`,
  );

async function measure(photos, version) {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  if (PROFILE) {
    await send("Profiler.enable", {}, sessionId);
    await send("Profiler.setSamplingInterval", { interval: 200 }, sessionId);
    await send("Profiler.start", {}, sessionId);
  }
  await send("Page.navigate", { url: `${url}?photos=${photos}` }, sessionId);
  let value;
  for (let tries = 0; tries < 3000 && value === undefined; tries++) {
    const answer = await send(
      "Runtime.evaluate",
      { expression: "window.__benchResult", awaitPromise: true, returnByValue: true },
      sessionId,
    );
    if (answer.exceptionDetails) throw new Error(JSON.stringify(answer.exceptionDetails));
    value = answer.result.value;
    if (value === undefined) await new Promise((r) => setTimeout(r, 200));
  }
  if (value === undefined) throw new Error("the bench page never answered");
  if (PROFILE) {
    const { profile } = await send("Profiler.stop", {}, sessionId);
    fs.writeFileSync(PROFILE, JSON.stringify(profile));
    for (const phase of phaseProfiles.splice(0)) {
      console.log(`  profile of "${phase.title}", most time in:`);
      printProfile(phase.profile);
    }
  }
  await send("Target.closeTarget", { targetId });
  const v = value;
  console.log(
    `page benchmark, ${v.photos} photos, ${v.groups} groups, ${v.setAside} set aside (${version}, headless):`,
  );
  console.log(
    `  scan result -> main screen painted            median ${ms(v.resultToMainMs.median).padStart(6)} ms  ` +
      `(runs: ${v.resultToMainMs.all.map((x) => x.toFixed(0)).join(", ")})`,
  );
  console.log("  input at the start of a frame -> that frame rendered (one frame is 16.7 ms):");
  line("duel step (→)", v.duelStepMs);
  line("duel step, all but 300 groups decided", v.lateDuelStepMs);
  console.log(
    `  ${"streamed scan: first groups, main screen".padEnd(44)}        ${ms(v.stream.firstGroupsMs).padStart(6)} ms`,
  );
  line("streamed scan: a chunk of events (24 photos)", v.stream.chunkMs);
  line("streamed scan: a chunk and a duel step", v.stream.stepWithChunkMs);
  console.log(`  ${"streamed scan: its answer".padEnd(44)}        ${ms(v.stream.resultMs).padStart(6)} ms`);
  line("group move (↑/↓)", v.groupMoveMs);
  line("jump to a far group (side panel follows)", v.groupJumpMs);
  line("side panel scrolled", v.panelScrollMs);
  console.log(`  ${"review opened (R)".padEnd(44)}        ${ms(v.reviewOpenMs).padStart(6)} ms`);
  line("review focus moved (arrow keys)", v.reviewMoveMs);
  line("review grid scrolled", v.reviewScrollMs);
  line("recall (C)", v.recallMs);
  console.log(`  ${"back to the main screen (Esc)".padEnd(44)}        ${ms(v.reviewBackMs).padStart(6)} ms`);
  console.log(`  bursts (the same photos in ${v.bursts.groups} groups of 2 to 200 frames):`);
  line("duel step with the filmstrip (→)", v.bursts.stepMs);
  line("strip move (.)", v.bursts.stripMoveMs);
  line("compare grid, first paint (G)", v.bursts.gridMs);
  console.log(
    `  ${"filmstrip of a group of ".concat(v.bursts.stripGroup, " frames").padEnd(44)} ${v.bursts.stripFrames} frames drawn`,
  );
  console.log(`  elements in the document: main screen ${v.elements.main}, review ${v.elements.review}`);
  console.log("  script heap after a forced collection, and elements:");
  for (const m of v.memory)
    console.log(
      `    ${m.phase.padEnd(46)} ${m.heapMB.toFixed(1).padStart(7)} MB  ${String(m.elements).padStart(6)} elements`,
    );
  return v;
}

/** The functions with the most self time in a CPU profile. */
function printProfile(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const dt = profile.timeDeltas;
  for (let i = 0; i < profile.samples.length; i++) {
    const f = byId.get(profile.samples[i]).callFrame;
    const name = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + (dt[i] ?? 0) / 1000);
  }
  const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 25);
  for (const [name, t] of top) console.log(`    ${t.toFixed(0).padStart(7)} ms  ${name}`);
}

try {
  const version = (await send("Browser.getVersion")).product;
  for (const photos of SIZES) await measure(photos, version);
  finish(0);
} catch (error) {
  console.error(error.message);
  finish(1);
}
