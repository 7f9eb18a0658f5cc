// End-to-end harness: drives the real Quenvo window through WebKitWebDriver, as a user would.
//
// Each app gets its own virtual desktop (Xvfb through xvfb-run, plus a private D-Bus session),
// a temporary HOME, and its own WebKitWebDriver on a free port. The driver starts
// build/quenvo --automation, which hands the driver its one web view. Every WebDriver call
// carries a timeout, and every process the harness starts is ended on close(), on a failing
// test, and at the latest when the test process exits.
//
// Writing a journey (tests/e2e/<name>.test.mjs, picked up by tests/e2e.cmake):
//
//   import { test, after } from 'node:test';
//   import { startApp } from './harness.mjs';
//   const app = await startApp({ env: { QUENVO_TEST_PICK_FOLDER: shoot } });
//   after(() => app.close());
//   test('...', async () => {
//     await app.waitFor(() => document.querySelector('#root').childElementCount > 0);
//     const answer = await app.invoke('load_session', { folder: shoot });  // {ok} or {err}
//     await app.click(await app.find('button.pick'));
//     await app.screenshot('my-journey');  // build/e2e-artifacts/my-journey.png
//   });
//
// Environment: QUENVO_BINARY (the program; default build/quenvo), QUENVO_E2E_ARTIFACTS (where
// screenshots and logs go; default e2e-artifacts beside the program).
import { spawn, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const binary = path.resolve(process.env.QUENVO_BINARY ?? path.join(repoRoot, "build", "quenvo"));
export const artifactsDir = path.resolve(
  process.env.QUENVO_E2E_ARTIFACTS ?? path.join(path.dirname(binary), "e2e-artifacts"),
);

// Limits. A WebDriver call that takes longer than this has hung, not run slowly.
const CALL_TIMEOUT_MS = 60_000;
const START_TIMEOUT_MS = 60_000;
const SCREEN = "-screen 0 1920x1080x24";

// Process groups still alive; killed when the test process exits or is interrupted.
const liveGroups = new Set();
function killAll() {
  for (const pid of liveGroups) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {
      /* already gone */
    }
  }
}
process.on("exit", killAll);
for (const [signal, status] of [
  ["SIGINT", 130],
  ["SIGTERM", 143],
]) {
  process.once(signal, () => {
    killAll();
    process.exit(status);
  });
}

// Runs "$@" while the process $1 lives: a test process killed outright (a CTest timeout) takes
// its driver and display down with it instead of leaving them behind.
const WATCHDOG = `parent=$1; shift
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; exit 143' TERM INT
while kill -0 "$parent" 2>/dev/null && kill -0 "$child" 2>/dev/null; do sleep 1; done
kill -TERM "$child" 2>/dev/null
wait "$child"`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A process in a group of its own, so that ending it ends everything it started. It does not
// keep the test process alive: a failed test still exits, and the exit ends the group.
function startGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  child.unref();
  liveGroups.add(child.pid);
  child.on("exit", () => liveGroups.delete(child.pid));
  return child;
}

async function endGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) {
    liveGroups.delete(child?.pid);
    return;
  }
  const exited = once(child, "exit");
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    /* gone */
  }
  const graceful = await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]);
  if (!graceful) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      /* gone */
    }
    await Promise.race([exited, sleep(2000)]);
  }
  liveGroups.delete(child.pid);
}

async function waitUntil(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export async function freePort() {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

export function artifactPath(name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  return path.join(artifactsDir, name);
}

// Every file under `root` as relative path → SHA-256: what a journey compares to see that nothing
// on disk changed, or where each file went.
export function fileTree(root) {
  const tree = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else
        tree[path.relative(root, full)] = crypto
          .createHash("sha256")
          .update(fs.readFileSync(full))
          .digest("hex");
    }
  };
  walk(root);
  return tree;
}

// Photos the page holds, read (page-side, its source is sent) from the drawn group rows' labels
// and the review button: all of them once the result has arrived (batches carry no set-aside
// photos), for shoots whose group list fits on screen (the list draws the rows in view). None
// while the scan's progress line shows: the review button then counts photos whose records come
// only with the result.
export const photosShown = (p) =>
  document.querySelector(".scan-line")
    ? 0
    : p.rows.reduce((n, r) => n + Number(/ · (\d+) 张/.exec(r.label)[1]), 0) +
      Number(/^复核 (\d+)$/.exec(p.reviewButton ?? "复核 0")[1]);

// Generated photos for a journey: runs a fixture generator (tests/fixtures/make_shoot.py unless
// `generator` names another) to write the folder `folderName` inside a new temporary folder whose
// name starts with `prefix`, or inside `parent` when the journey has a place for it already.
// `count`, `size` and `seed` become make_shoot.py's options of those names, `extraArgs` follow
// as given. Answers the shoot's path and its manifest.json; the caller removes the temporary
// folder (path.dirname(dir)). A generator that fails or hangs throws with its stderr, and the
// temporary folder goes with it, since the caller never learns its name.
const GENERATOR_TIMEOUT_MS = 300_000;
export function makeShoot({
  prefix,
  parent,
  folderName,
  generator = "make_shoot.py",
  count,
  size,
  seed,
  extraArgs = [],
}) {
  const scratch = parent ? null : fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const dir = path.join(parent ?? scratch, folderName);
  const options = Object.entries({ count, size, seed })
    .filter(([, value]) => value !== undefined)
    .flatMap(([name, value]) => [`--${name}`, String(value)]);
  const script = path.join(repoRoot, "tests/fixtures", generator);
  const made = spawnSync("/usr/bin/python3", [script, dir, ...options, ...extraArgs], {
    encoding: "utf8",
    timeout: GENERATOR_TIMEOUT_MS,
  });
  if (made.status !== 0) {
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
    const how = made.error ? made.error.message : `exit status ${made.status ?? made.signal}`;
    throw new Error(`${generator} could not make ${dir} (${how}):\n${made.stderr ?? ""}`);
  }
  return { dir, manifest: JSON.parse(fs.readFileSync(path.join(dir, "manifest.json"), "utf8")) };
}

// A virtual desktop: an X server and a private session bus, alive until close().
// `env` holds DISPLAY, XAUTHORITY and DBUS_SESSION_BUS_ADDRESS for programs to run on it.
export async function startDesktop({ home } = {}) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "quenvo-e2e-"));
  home ??= path.join(scratch, "home");
  fs.mkdirSync(home, { recursive: true });
  const info = path.join(scratch, "desktop.env");
  // Writes where the desktop is, then holds it open while the test process lives.
  const holder =
    'printf "%s\\n%s\\n%s\\n" "$DISPLAY" "$XAUTHORITY" "$DBUS_SESSION_BUS_ADDRESS" > "$0.part"' +
    ' && mv "$0.part" "$0" && while kill -0 "$1" 2>/dev/null; do sleep 1; done';
  const child = startGroup(
    "xvfb-run",
    ["-a", "-s", SCREEN, "dbus-run-session", "--", "sh", "-c", holder, info, String(process.pid)],
    {
      env: { ...process.env, HOME: home },
      stdio: "ignore",
    },
  );
  try {
    await waitUntil(
      () => fs.existsSync(info) || child.exitCode !== null,
      START_TIMEOUT_MS,
      "the virtual display",
    );
    if (!fs.existsSync(info)) throw new Error(`xvfb-run ended with status ${child.exitCode}`);
  } catch (error) {
    await endGroup(child);
    fs.rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  const [DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS] = fs.readFileSync(info, "utf8").split("\n");
  const env = {
    ...process.env,
    HOME: home,
    DISPLAY,
    XAUTHORITY,
    DBUS_SESSION_BUS_ADDRESS,
    NO_AT_BRIDGE: "1",
    // The window picks the page's language from the locale: the journeys read the page's own
    // (Chinese) texts unless one asks for another language through `env`.
    LANG: "C.UTF-8",
  };
  for (const name of ["LANGUAGE", "LC_ALL", "LC_MESSAGES"]) delete env[name];
  // The app's cache and any settings live under the temporary HOME.
  delete env.XDG_CACHE_HOME;
  delete env.XDG_CONFIG_HOME;
  // Not WEBKIT_DISABLE_COMPOSITING_MODE=1: with it, WebKitGTK 2.50 never answers a WebDriver
  // screenshot. The composited path renders under Xvfb in software and answers in a moment.
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  return {
    env,
    home,
    scratch,
    // Top-level windows whose name is `title`, as the X server lists them.
    windowsTitled(title) {
      const listing = spawnSync("xwininfo", ["-root", "-tree"], { env, encoding: "utf8", timeout: 10_000 });
      if (listing.status !== 0) throw new Error(`xwininfo failed: ${listing.stderr}`);
      return listing.stdout.split("\n").filter((line) => line.includes(`"${title}"`));
    },
    // Runs xdotool on this display (real X input, e.g. a double-click at a person's pace); its output.
    xdotool(args) {
      const run = spawnSync("xdotool", args, { env, encoding: "utf8", timeout: 10_000 });
      if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${run.stderr}`);
      return run.stdout;
    },
    async close() {
      await endGroup(child);
      unmountUnder(scratch);
      unmountUnder(home);
      fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 3 });
    },
  };
}

// Undoes the mounts left under `folder` (on a desktop with xdg-desktop-portal, starting the window
// mounts the document portal at HOME/.cache/doc, and removing the folder then fails with EBUSY).
function unmountUnder(folder) {
  let table = "";
  try {
    table = fs.readFileSync("/proc/self/mountinfo", "utf8");
  } catch {
    return;
  }
  const points = table
    .split("\n")
    .map((line) => line.split(" ")[4])
    .filter(Boolean)
    .map((point) => point.replace(/\\(\d{3})/g, (_, octal) => String.fromCharCode(parseInt(octal, 8))))
    .filter((point) => point === folder || point.startsWith(`${folder}/`));
  // The deepest first; lazily, so that a process still holding it open does not stop us.
  for (const point of points.reverse()) {
    for (const [program, args] of [
      ["fusermount3", ["-u", "-z", point]],
      ["fusermount", ["-u", "-z", point]],
      ["umount", ["-l", point]],
    ]) {
      if (spawnSync(program, args, { timeout: 10_000 }).status === 0) break;
    }
  }
}

class WebDriverError extends Error {}

async function call(base, method, route, body, timeoutMs = CALL_TIMEOUT_MS) {
  let response;
  try {
    response = await fetch(base + route, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    throw new WebDriverError(
      `${method} ${route}: ${error.name === "TimeoutError" ? `no answer in ${timeoutMs} ms` : error.message}`,
    );
  }
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${route}: HTTP ${response.status} ${text}`);
  }
  if (!response.ok || json?.value?.error) {
    throw new WebDriverError(
      `${method} ${route}: ${json?.value?.error ?? response.status}: ${json?.value?.message ?? text}`,
    );
  }
  return json.value;
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// Starts the desktop, the driver and the window. Options: env (extra variables for the app,
// e.g. the dialog test seams; null removes one), args (extra program arguments), home (a prepared
// HOME), program (another build's window, or a script that runs one; default `binary`).
export async function startApp({ env = {}, args = [], home, program = binary } = {}) {
  if (!fs.existsSync(program)) throw new Error(`no program at ${program}: build it first`);
  const desktop = await startDesktop({ home });
  const port = await freePort();
  const logName = `driver-${process.pid}-${port}.log`;
  const log = fs.openSync(artifactPath(logName), "w");
  const driverEnv = { ...desktop.env, ...env };
  for (const [name, value] of Object.entries(env)) if (value === null) delete driverEnv[name];
  const driver = startGroup(
    "sh",
    ["-c", WATCHDOG, "sh", String(process.pid), "WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"],
    {
      env: driverEnv,
      stdio: ["ignore", log, log],
    },
  );
  fs.closeSync(log);
  const base = `http://127.0.0.1:${port}`;
  let sessionId;
  try {
    await waitUntil(
      async () => {
        if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended with status ${driver.exitCode}`);
        try {
          return (await call(base, "GET", "/status", undefined, 2000)).ready;
        } catch {
          return false;
        }
      },
      START_TIMEOUT_MS,
      "WebKitWebDriver",
    );
    const session = await call(
      base,
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] },
          },
        },
      },
      START_TIMEOUT_MS,
    );
    sessionId = session.sessionId;
    await call(base, "POST", `/session/${sessionId}/timeouts`, {
      script: CALL_TIMEOUT_MS - 5000,
      implicit: 0,
    });
  } catch (error) {
    await endGroup(driver);
    await desktop.close();
    throw new Error(`${error.message} (driver log: ${artifactPath(logName)})`);
  }
  return new App({ base, sessionId, driver, desktop });
}

export class App {
  constructor({ base, sessionId, driver, desktop }) {
    this.base = base;
    this.sessionId = sessionId;
    this.driver = driver;
    this.desktop = desktop;
    this.home = desktop.home;
    this.closed = false;
  }

  // Any WebDriver command of this session: app.command('GET', '/title').
  command(method, route, body, timeoutMs) {
    return call(this.base, method, `/session/${this.sessionId}${route}`, body, timeoutMs);
  }

  // Runs `script` in the page: a function (its source is sent) or a function body text.
  execute(script, ...args) {
    return this.command("POST", "/execute/sync", { script: scriptBody(script), args });
  }

  // Runs an asynchronous script: the last argument it receives is the callback for its value.
  executeAsync(script, ...args) {
    return this.command("POST", "/execute/async", { script: scriptBody(script), args });
  }

  // A command of the core through the page's bridge: {ok: result} or {err: error}.
  // Left-out `args` stay left out, as a page call without arguments.
  invoke(command, args) {
    return this.executeAsync(
      `const [command, args, given, done] = arguments;
      (given ? window.__quenvo.invoke(command, args) : window.__quenvo.invoke(command))
        .then((ok) => done({ ok }), (err) => done({ err }));`,
      command,
      args === undefined ? null : args,
      args !== undefined,
    );
  }

  // Waits until `predicate` (a page-side function or body) answers a truthy value; returns it.
  async waitFor(predicate, { timeoutMs = 20_000, what = "the page" } = {}) {
    return waitUntil(() => this.execute(predicate), timeoutMs, what);
  }

  async find(css) {
    const element = await this.command("POST", "/element", { using: "css selector", value: css });
    return element[ELEMENT];
  }

  async findAll(css) {
    const elements = await this.command("POST", "/elements", { using: "css selector", value: css });
    return elements.map((element) => element[ELEMENT]);
  }

  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }
  text(element) {
    return this.command("GET", `/element/${element}/text`);
  }
  sendKeys(element, text) {
    return this.command("POST", `/element/${element}/value`, { text });
  }

  // A drag with the left button: pressed at the top-left corner of `element`, moved by each
  // {x, y} of `moves` in turn (100 ms each), released; then, with `parkAt`, the pointer moves to
  // that point of the viewport (off the pictures, so no hovered frame changes colour).
  async drag(element, moves, { parkAt } = {}) {
    const actions = [
      { type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      ...moves.map(({ x, y }) => ({ type: "pointerMove", origin: "pointer", x, y, duration: 100 })),
      { type: "pointerUp", button: 0 },
      ...(parkAt ? [{ type: "pointerMove", origin: "viewport", x: parkAt.x, y: parkAt.y }] : []),
    ];
    await this.command("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
    await this.command("DELETE", "/actions");
  }

  // Key presses to whatever has the focus; `keys` uses WebDriver's key codes, e.g. '\uE014'
  // for the right arrow.
  async pressKeys(keys) {
    const actions = [];
    for (const key of keys) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.command("DELETE", "/actions");
  }

  title() {
    return this.command("GET", "/title");
  }
  url() {
    return this.command("GET", "/url");
  }
  refresh() {
    return this.command("POST", "/refresh", {});
  }
  windowHandles() {
    return this.command("GET", "/window/handles");
  }
  windowRect() {
    return this.command("GET", "/window/rect");
  }
  setWindowRect(rect) {
    return this.command("POST", "/window/rect", rect);
  }

  // What a journey reads of the page: `readPage` is a page-side function (its source is sent)
  // answering one object. readUntil waits until the page-side `check(reading, arg)` holds and
  // answers that reading.
  read(readPage) {
    return this.execute(readPage);
  }
  readUntil(readPage, check, what, arg = null, timeoutMs = 30_000) {
    return this.waitFor(
      `const p = (${readPage.toString()})(); return (${check.toString()})(p, ${JSON.stringify(arg)}) ? p : null;`,
      { what, timeoutMs },
    );
  }

  // Resolves once the page has painted twice: a screenshot then shows what the last change drew.
  painted() {
    return this.executeAsync(
      "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
  }

  // A screenshot once the page has painted the last change and its images have had a moment to
  // show (settleMs); returns its path.
  async shot(name, settleMs = 300) {
    await this.painted();
    await new Promise((r) => setTimeout(r, settleMs));
    return this.screenshot(name);
  }

  // Saves a screenshot of the page as <artifacts>/<name>.png and returns its path.
  async screenshot(name) {
    const file = artifactPath(`${name}.png`);
    fs.writeFileSync(file, Buffer.from(await this.command("GET", "/screenshot"), "base64"));
    return file;
  }

  windowsTitled(title) {
    return this.desktop.windowsTitled(title);
  }
  xdotool(...args) {
    return this.desktop.xdotool(args);
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    try {
      await this.command("DELETE", "", undefined, 10_000);
    } catch {
      /* the window may be gone */
    }
    await endGroup(this.driver);
    await this.desktop.close();
  }
}

function scriptBody(script) {
  return typeof script === "function" ? `return (${script.toString()}).apply(null, arguments);` : script;
}
