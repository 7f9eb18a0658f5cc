// Page benchmark: builds bench/page (the real page components and controller over a fake bridge
// and a synthetic 2,000-photo shoot) with the page's own Vite, serves it locally and runs it in
// headless Chromium, driven over the DevTools pipe. Prints the median time from the scan's answer
// to the painted main screen and the latency of one duel step. Needs Debian's chromium; the
// tests never depend on it.
//
//   node bench/page_bench.mjs            (after `npm ci` in ui/)
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, "..", "ui");
const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const TIMEOUT_MS = 180_000;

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
  build: { outDir: out, emptyOutDir: true, target: "es2022", assetsInlineLimit: 0 },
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
    "--window-size=1280,800",
    `--user-data-dir=${profile}`,
    "about:blank",
  ],
  { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] },
);

// The DevTools protocol over the pipe: NUL-terminated JSON messages.
let nextId = 1;
const pending = new Map();
let buffered = "";
chrome.stdio[4].on("data", (chunk) => {
  buffered += chunk.toString("utf8");
  let end;
  while ((end = buffered.indexOf("\0")) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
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
  fs.rmSync(out, { recursive: true, force: true });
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

try {
  const { targetId } = await send("Target.createTarget", { url });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  let value;
  for (let tries = 0; tries < 100 && value === undefined; tries++) {
    const answer = await send(
      "Runtime.evaluate",
      {
        expression: "window.__benchResult",
        awaitPromise: true,
        returnByValue: true,
      },
      sessionId,
    );
    if (answer.exceptionDetails) throw new Error(JSON.stringify(answer.exceptionDetails));
    value = answer.result.value;
    if (value === undefined) await new Promise((r) => setTimeout(r, 200));
  }
  if (value === undefined) throw new Error("the bench page never answered");
  const { version } = { version: (await send("Browser.getVersion")).product };
  console.log(`page benchmark (${version}, headless, synthetic shoot):`);
  console.log(
    `  ${value.photos} photos, ${value.groups} groups (${value.rows} rows listed), ${value.setAside} set aside`,
  );
  console.log(
    `  scan result -> main screen painted: median ${value.resultToMainMs.median.toFixed(1)} ms ` +
      `(runs: ${value.resultToMainMs.runs.map((x) => x.toFixed(0)).join(", ")})`,
  );
  console.log(
    `  duel step (key -> DOM updated): median ${value.duelStepCommitMs.median.toFixed(2)} ms, max ${value.duelStepCommitMs.max.toFixed(2)} ms`,
  );
  console.log(
    `  duel step (key -> next frame painted): median ${value.duelStepPaintedMs.median.toFixed(2)} ms, max ${value.duelStepPaintedMs.max.toFixed(2)} ms`,
  );
  console.log(`  (${value.steps} steps, ${value.decided} groups decided by them)`);
  finish(0);
} catch (error) {
  console.error(error.message);
  finish(1);
}
