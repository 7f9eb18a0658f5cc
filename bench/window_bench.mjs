// Window benchmark: the waits of a person in the real window (build/quenvo: WebKitGTK under Xvfb,
// driven through WebKitWebDriver as the journeys drive it, tests/e2e/harness.mjs), measured with
// the page's own performance marks (ui/src/marks.ts):
//
//   - program start -> welcome screen painted (the start is taken by a small script that notes
//     the time and then runs the program);
//   - folder chosen -> first duel painted, both pictures decoded and on screen, on a 24 MP shoot
//     with a cold preview cache (48 noisy photos in bursts of four, bench/scan_bench's
//     "noisy-fours" set), and the time from the first `scan-groups` batch reaching the page to
//     that first duel painted;
//   - a duel step (→, given at the start of a frame) -> that frame painted, and -> the next pair's
//     pictures decoded and painted, while the scan runs and after it (a step every
//     STEP_PAUSE_MS, about as quick as a person can decide);
//   - the review screen opened (R) at 2,000 photos (bench/scan_bench's "scale" set of 640-pixel
//     photos, its previews cached) -> painted, and -> the thumbnails in view decoded.
//
// References, measured in the same rounds: program start -> the page's navigation start (what the
// engine takes before any page script runs); quenvo-cli's first `scan-groups` on the same shoot
// with a cold cache (the core alone, without a window); an idle frame (the same measure with no
// input). Every round starts a new window with a new HOME (so a cold cache) per build; with
// --compare the builds take turns at going first. Figures are medians over the rounds (steps:
// over all steps), each with the load average at the time, the processor's name and the load
// before and after. It reports missed targets; it fails only when it cannot measure.
//
//   node bench/window_bench.mjs [--rounds 5] [--build build] [--compare BUILD] [--work DIR]
//                               [--parts duel,review] [--trace]
//
// --trace keeps, for each round's first duel, when every image loaded and every scan event
// arrived in the page and the processor time of the window's processes every 100 ms (in
// WORK/last-run.json), to see where the wait goes. A --compare "build" may be a folder holding a
// script named quenvo that runs the window another way (an environment variable, a niceness).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "..");

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const ROUNDS = Math.max(3, Number(option("rounds", 5)));
const WORK = path.resolve(option("work", path.join(os.tmpdir(), "quenvo-window-bench")));
const buildDir = (b) => path.resolve(repo, b);
const BUILDS = [buildDir(option("build", process.env.BUILD ?? "build"))];
// --parts duel leaves out the review at 2,000 photos (quicker runs while looking into the duel).
const PARTS = new Set(option("parts", "duel,review").split(","));
if (option("compare", null)) BUILDS.push(buildDir(option("compare", null)));

// Targets, in milliseconds.
const WELCOME_TARGET_MS = 500;
const GROUPS_TO_DUEL_TARGET_MS = 300;
const STEP_TARGET_MS = 16;
// A person looks at the welcome screen before choosing; the pick itself is the test seam's.
const WELCOME_PAUSE_MS = 1500;
// Between a pair painted and the next step: about as quick as a person decides.
const STEP_PAUSE_MS = 250;
// Steps after the scan's end, per round (an undo, U, brings a duel back where none is left).
const STEPS_AFTER_SCAN = 15;
// Review openings per round (the first one and reopenings after going back).
const REVIEW_OPENINGS = 3;
const SCAN_TIMEOUT_MS = 300_000;

// The harness writes its logs and screenshots here unless told otherwise.
process.env.QUENVO_E2E_ARTIFACTS ??= path.join(WORK, "artifacts");
const { startApp } = await import("../tests/e2e/harness.mjs");

const log = (text) => process.stderr.write(`${text}\n`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = xs.filter(Number.isFinite).sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p90 = (xs) => {
  const s = xs.filter(Number.isFinite).sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * 0.9))] : NaN;
};
const load = () => os.loadavg()[0];

function processorName() {
  const line = fs
    .readFileSync("/proc/cpuinfo", "utf8")
    .split("\n")
    .find((l) => l.startsWith("model name"));
  return line ? line.split(":")[1].trim() : "unknown processor";
}

/** The vector extensions that decide the core's paths, as bench/scan_bench names them. */
function vectorExtensions() {
  const line = fs
    .readFileSync("/proc/cpuinfo", "utf8")
    .split("\n")
    .find((l) => l.startsWith("flags"));
  const flags = new Set(line ? line.split(":")[1].trim().split(/\s+/) : []);
  const named = ["sse4_2", "avx", "avx2", "fma", "avx512f", "avx512bw", "avx512vl"].filter((f) =>
    flags.has(f),
  );
  return named.length > 0 ? named.join(" ") : "none";
}

function webkitVersion() {
  const run = spawnSync("dpkg-query", ["-W", "-f", "${Version}", "libwebkit2gtk-4.1-0"], {
    encoding: "utf8",
  });
  return run.status === 0 ? run.stdout.trim() : "unknown";
}

/** The shoots, made once in WORK by bench/scan_bench (which reuses tests/fixtures/make_shoot.py). */
function shoots() {
  const made = spawnSync(
    path.join(here, "scan_bench"),
    [
      "--make-only",
      "--sets",
      PARTS.has("review") ? "noisy-fours,scale" : "noisy-fours",
      "--scale-n",
      "2000",
      "--work",
      WORK,
    ],
    { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] },
  );
  if (made.status !== 0) throw new Error("bench/scan_bench could not make the shoots");
  return Object.fromEntries(
    made.stdout
      .trim()
      .split("\n")
      .map((l) => l.split("\t")),
  );
}

/** Reads every photo once, so the first round does not measure the disk. */
function warmPageCache(folder) {
  for (const name of fs.readdirSync(folder)) {
    const file = path.join(folder, name);
    if (fs.statSync(file).isFile()) fs.readFileSync(file);
  }
}

/** Forgets the decisions that an earlier round's steps saved in the shoot's state file: every
 *  round starts as a new user's first run. */
function forgetDecisions(folder) {
  fs.rmSync(path.join(folder, ".quenvo_state.json"), { force: true });
}

/** A script that notes when it ran (nanoseconds since the epoch, in $QUENVO_BENCH_STARTED) and
 *  then becomes the build's window: the program's start as the driver launches it. */
function startNoter(build, index) {
  const script = path.join(WORK, `start-${index}.sh`);
  const program = path.join(build, "quenvo");
  if (!fs.existsSync(program)) throw new Error(`no window at ${program}: build it first`);
  fs.writeFileSync(
    script,
    `#!/bin/sh\ndate +%s%N > "$QUENVO_BENCH_STARTED"\nexec '${program.replaceAll("'", "'\\''")}' "$@"\n`,
    { mode: 0o755 },
  );
  return script;
}

/** Seconds from the start of `quenvo-cli --events scan_folder` with an empty cache to its first
 *  scan-groups event, in ms. */
async function cliFirstGroups(build, folder) {
  const cache = fs.mkdtempSync(path.join(WORK, "cli-cache-"));
  try {
    const started = performance.now();
    const child = spawn(
      path.join(build, "quenvo-cli"),
      ["--events", "scan_folder", JSON.stringify({ folder })],
      {
        env: { ...process.env, XDG_CACHE_HOME: cache },
        stdio: ["ignore", "ignore", "pipe"],
      },
    );
    let first = NaN;
    let pending = "";
    child.stderr.on("data", (chunk) => {
      pending += chunk.toString("utf8");
      let end;
      while ((end = pending.indexOf("\n")) >= 0) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        if (Number.isNaN(first) && line.startsWith('{"event":"scan-groups"'))
          first = performance.now() - started;
      }
    });
    const code = await new Promise((r) => child.on("exit", r));
    if (code !== 0) throw new Error(`quenvo-cli scan_folder ended with status ${code}`);
    return first;
  } finally {
    fs.rmSync(cache, { recursive: true, force: true });
  }
}

// ---- --trace: where the wait for the first duel goes ----

const TRACE = process.argv.includes("--trace");

/** Processor time of the window's processes (the driver's descendants), by program, sampled every
 *  100 ms until stop(): [{t (ms, performance.now of this process), ticks: {program: clock ticks}}]. */
function cpuSampler(root) {
  const samples = [];
  const read = () => {
    const children = new Map();
    const info = new Map();
    for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
        const close = stat.lastIndexOf(")");
        const name = stat.slice(stat.indexOf("(") + 1, close);
        const fields = stat.slice(close + 2).split(" ");
        const ppid = Number(fields[1]);
        info.set(Number(pid), { name, ticks: Number(fields[11]) + Number(fields[12]) });
        if (!children.has(ppid)) children.set(ppid, []);
        children.get(ppid).push(Number(pid));
      } catch {
        /* ended */
      }
    }
    const ticks = {};
    const todo = [root];
    while (todo.length) {
      const pid = todo.pop();
      const p = info.get(pid);
      if (p) ticks[p.name] = (ticks[p.name] ?? 0) + p.ticks;
      todo.push(...(children.get(pid) ?? []));
    }
    samples.push({ t: Date.now(), ticks });
  };
  read();
  const timer = setInterval(read, 100);
  return {
    stop() {
      clearInterval(timer);
      read();
      return samples;
    },
  };
}

/** Notes in the page when each image loads and each scan event arrives (window.__benchTrace). */
const TRACE_PAGE = () => {
  const trace = { origin: Date.now() - performance.now(), loads: [], events: [] };
  window.__benchTrace = trace;
  document.addEventListener(
    "load",
    (e) => {
      if (e.target instanceof HTMLImageElement)
        trace.loads.push([decodeURIComponent(e.target.src).split("/").pop(), performance.now()]);
    },
    true,
  );
  for (const name of ["scan-start", "scan-progress", "scan-groups"])
    window.__quenvo.listen(name, (p) => trace.events.push([name, performance.now(), p?.done ?? null]));
};

// ---- page-side pieces (their source is sent to the page) ----

/** The page's marks, as {name: [startTime, ...]}, and the page's epoch origin in ms. */
const READ_MARKS = () => {
  const marks = {};
  for (const m of performance.getEntriesByType("mark")) {
    if (!m.name.startsWith("quenvo:")) continue;
    (marks[m.name.slice(7)] ??= []).push(m.startTime);
  }
  return { marks, origin: Date.now() - performance.now() };
};

/** Steps through duels while the scan runs and after it; answers the figures of each step. The
 *  last argument is the callback. */
const STEP_THROUGH_DUELS = async (pauseMs, afterSteps, done) => {
  const count = (name) => performance.getEntriesByName(`quenvo:${name}`).length;
  const lastMark = (name) => performance.getEntriesByName(`quenvo:${name}`).at(-1)?.startTime;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const answered = () => count("scan-answered") > 0;
  const duelShown = () => document.querySelector(".arena .duel") !== null;
  const key = (k, more = {}) =>
    window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...more }));
  /** Runs `input` at the start of a frame; answers when that frame is rendered. */
  const atFrame = (input) =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const t0 = performance.now();
        const state = input();
        const c = new MessageChannel();
        c.port1.onmessage = () => resolve({ t0, ms: performance.now() - t0, ...state });
        c.port2.postMessage(0);
      }),
    );
  const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const steps = [];
  const idle = [];
  let after = 0;
  const deadline = performance.now() + 50_000;
  while (performance.now() < deadline && after < afterSteps) {
    const scanning = !answered();
    if (!duelShown()) {
      // A decided group: the next undecided one; none left after the scan: undo the last step.
      key("n");
      await painted();
      if (!duelShown() && !scanning) key("u");
      await painted();
      if (!duelShown()) await sleep(50);
      if (!duelShown()) continue;
      await sleep(pauseMs);
    }
    idle.push({ ...(await atFrame(() => ({}))), scanning: !answered() });
    const before = count("duel-painted");
    const step = await atFrame(() => {
      const scanningThen = !answered();
      key("ArrowRight");
      return { scanning: scanningThen };
    });
    // The next pair's pictures: a new duel-painted mark, unless the step ended the group.
    let pictures = NaN;
    const waitUntil = performance.now() + 10_000;
    while (performance.now() < waitUntil) {
      if (count("duel-painted") > before) {
        pictures = lastMark("duel-painted") - step.t0;
        break;
      }
      if (!duelShown()) break;
      await sleep(4);
    }
    steps.push({ frameMs: step.ms, picturesMs: pictures, scanning: step.scanning });
    if (!step.scanning) after += 1;
    await sleep(pauseMs);
  }
  done({ steps, idle: idle.map((f) => ({ ms: f.ms, scanning: f.scanning })) });
};

/** Opens the review (R) `openings` times, going back (Escape) in between; answers the figures. */
const OPEN_REVIEWS = async (openings, done) => {
  const count = (name) => performance.getEntriesByName(`quenvo:${name}`).length;
  const lastMark = (name) => performance.getEntriesByName(`quenvo:${name}`).at(-1)?.startTime;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const key = (k) =>
    window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const idleFrame = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const t0 = performance.now();
        const c = new MessageChannel();
        c.port1.onmessage = () => resolve(performance.now() - t0);
        c.port2.postMessage(0);
      }),
    );
  const opened = [];
  const idle = [];
  for (let i = 0; i < openings; i++) {
    idle.push(await idleFrame());
    const before = count("review-painted");
    const t0 = await new Promise((r) =>
      requestAnimationFrame(() => {
        const t = performance.now();
        key("r");
        r(t);
      }),
    );
    while (count("review-painted") === before) await sleep(2);
    const paintedMs = lastMark("review-painted") - t0;
    // The thumbnails in view: the grid sets their sources over the frames after it is drawn.
    const sourced = () =>
      [...document.querySelectorAll(".rejected-view img")].filter((img) => img.getAttribute("src"));
    const until = performance.now() + 10_000;
    while (performance.now() < until && sourced().length === 0) await sleep(4);
    await painted();
    await painted();
    const thumbs = sourced();
    await Promise.all(thumbs.map((img) => img.decode().catch(() => {})));
    await painted();
    opened.push({ paintedMs, thumbsMs: performance.now() - t0, thumbs: thumbs.length });
    key("Escape");
    await painted();
    await sleep(500);
  }
  done({ openings: opened, idle });
};

// ---- one round's measures ----

async function firstDuel(build, index, shoot) {
  const noter = startNoter(build, index);
  const startedFile = path.join(WORK, `started-${index}`);
  fs.rmSync(startedFile, { force: true });
  forgetDecisions(shoot);
  const loadAtStart = load();
  const app = await startApp({
    program: noter,
    env: { QUENVO_TEST_PICK_FOLDER: shoot, QUENVO_BENCH_STARTED: startedFile },
  });
  try {
    const welcome = await app.waitFor(
      `const r = (${READ_MARKS})(); return r.marks["welcome-painted"] ? r : null;`,
      { what: "the welcome screen", timeoutMs: 60_000 },
    );
    const startedAt = Number(fs.readFileSync(startedFile, "utf8").trim()) / 1e6;
    const welcomeMs = welcome.origin + welcome.marks["welcome-painted"][0] - startedAt;
    const engineMs = welcome.origin - startedAt;
    await sleep(WELCOME_PAUSE_MS);
    const loadAtChoice = load();
    const sampler = TRACE ? cpuSampler(app.driver.pid) : null;
    if (TRACE) await app.execute(TRACE_PAGE);
    await app.execute(() => document.querySelector(".lb-btn").click());
    const duel = await app.waitFor(
      `const r = (${READ_MARKS})(); return r.marks["duel-painted"] ? r : null;`,
      { what: "the first duel", timeoutMs: SCAN_TIMEOUT_MS },
    );
    const m = duel.marks;
    const chosen = m["folder-chosen"][0];
    const trace = TRACE ? { page: await app.execute(() => window.__benchTrace), cpu: sampler.stop() } : null;
    const stepping = await app.executeAsync(STEP_THROUGH_DUELS, STEP_PAUSE_MS, STEPS_AFTER_SCAN);
    const end = await app.read(READ_MARKS);
    await app.screenshot(`window-bench-${index}-after-steps`);
    return {
      welcomeMs,
      engineMs,
      loadAtStart,
      loadAtChoice,
      chosenToDuelMs: m["duel-painted"][0] - chosen,
      chosenToGroupsMs: m["scan-groups"][0] - chosen,
      groupsToDuelMs: m["duel-painted"][0] - m["scan-groups"][0],
      chosenToScanCalledMs: m["scan-called"][0] - chosen,
      chosenToAnsweredMs: (end.marks["scan-answered"]?.[0] ?? NaN) - chosen,
      marks: duel.marks,
      trace,
      steps: stepping.steps,
      idle: stepping.idle,
      loadAtEnd: load(),
    };
  } finally {
    await app.close();
  }
}

async function review(build, index, shoot, home) {
  forgetDecisions(shoot);
  const loadAtStart = load();
  const app = await startApp({
    program: path.join(build, "quenvo"),
    env: { QUENVO_TEST_PICK_FOLDER: shoot },
    home,
  });
  try {
    await app.waitFor(() => document.querySelector(".lb-btn") !== null, { what: "the welcome screen" });
    await app.execute(() => document.querySelector(".lb-btn").click());
    await app.waitFor(() => performance.getEntriesByName("quenvo:scan-answered").length > 0, {
      what: "the scan of 2,000 photos",
      timeoutMs: SCAN_TIMEOUT_MS,
    });
    await sleep(1000);
    const result = await app.executeAsync(OPEN_REVIEWS, REVIEW_OPENINGS);
    return { ...result, loadAtStart, loadAtEnd: load() };
  } finally {
    await app.close();
  }
}

// ---- the run ----

fs.mkdirSync(WORK, { recursive: true });
const { "noisy-fours": duelShoot, scale: reviewShoot } = shoots();
warmPageCache(duelShoot);
if (PARTS.has("review")) warmPageCache(reviewShoot);
// A HOME per build whose cache holds the 2,000 photos' previews: the review rounds measure the
// page, not a cold scan of 2,000 photos.
const homes = BUILDS.map((build, i) => {
  if (!PARTS.has("review")) return null;
  const home = path.join(WORK, `home-${i}`);
  const cache = path.join(home, ".cache");
  fs.mkdirSync(cache, { recursive: true });
  log(`filling the preview cache of the 2,000 photos for ${build} ...`);
  const run = spawnSync(
    path.join(build, "quenvo-cli"),
    ["scan_folder", JSON.stringify({ folder: reviewShoot })],
    {
      env: { ...process.env, XDG_CACHE_HOME: cache },
      // Its answer and progress events (one line a photo) are shown only when the scan fails.
      stdio: ["ignore", "pipe", "pipe"],
      encoding: "utf8",
      maxBuffer: 256 << 20,
    },
  );
  if (run.status !== 0) {
    const said = `${(run.stderr ?? "").slice(-2000)}\n${(run.stdout ?? "").slice(-2000)}`;
    throw new Error(`quenvo-cli could not scan ${reviewShoot}:\n${said}`);
  }
  return home;
});

const loadBefore = load();
const runs = BUILDS.map(() => ({ duel: [], cli: [], review: [] }));
for (let round = 1; round <= ROUNDS; round++) {
  const order = BUILDS.map((_, i) => i);
  if (round % 2 === 0) order.reverse();
  for (const i of order) {
    log(`round ${round} of ${ROUNDS}, ${BUILDS[i]}: window start, first duel, steps ...`);
    runs[i].duel.push(await firstDuel(BUILDS[i], i, duelShoot));
    log(`round ${round} of ${ROUNDS}, ${BUILDS[i]}: quenvo-cli's first groups ...`);
    runs[i].cli.push({ ms: await cliFirstGroups(BUILDS[i], duelShoot), load: load() });
    if (!PARTS.has("review")) continue;
    log(`round ${round} of ${ROUNDS}, ${BUILDS[i]}: review at 2,000 photos ...`);
    runs[i].review.push(await review(BUILDS[i], i, reviewShoot, homes[i]));
  }
}

// ---- the report ----

const ms = (x) => (Number.isFinite(x) ? (x < 100 ? x.toFixed(1) : x.toFixed(0)) : "-").padStart(7);
const verdict = (value, target) => (Number.isFinite(value) && value <= target ? "met" : "MISSED");
console.log(
  `\nwindow benchmark: the real window (WebKitGTK ${webkitVersion()} under Xvfb), ${ROUNDS} interleaved ` +
    `rounds, medians`,
);
console.log(
  `processor: ${processorName()}, ${os.cpus().length} logical processors, vector extensions ` +
    `${vectorExtensions()}; load average ` +
    `${loadBefore.toFixed(1)} before, ${load().toFixed(1)} after`,
);
console.log(
  `shoots: ${fs.readdirSync(duelShoot).filter((f) => /\.jpe?g$/i.test(f)).length} noisy 24 MP photos in ` +
    `bursts of four, cold preview cache; review: 2,000 photos of 640 px, previews cached`,
);
for (const [i, build] of BUILDS.entries()) {
  const r = runs[i];
  const d = r.duel;
  const col = (xs) => d.map(xs);
  const loadOf = (xs) => `load ${median(xs).toFixed(1)}`;
  const row = (label, value, target, reference, refLabel, loads) =>
    console.log(
      `  ${label.padEnd(46)}${ms(value)} ms  ${
        target === null
          ? "".padEnd(16)
          : `target ${String(target).padStart(4)} ${verdict(value, target).padEnd(6)}`
      }  ${refLabel ? `ref ${ms(reference)} ms ${refLabel}` : ""}  (${loads})`,
    );
  const steps = (scanning) => d.flatMap((x) => x.steps.filter((s) => s.scanning === scanning));
  const idle = (scanning) => d.flatMap((x) => x.idle.filter((s) => s.scanning === scanning).map((s) => s.ms));
  console.log(`\n${BUILDS.length > 1 ? path.relative(repo, build) || build : "figures"}:`);
  row(
    "program start -> welcome painted",
    median(col((x) => x.welcomeMs)),
    WELCOME_TARGET_MS,
    median(col((x) => x.engineMs)),
    "program start -> page navigation",
    loadOf(col((x) => x.loadAtStart)),
  );
  const cli = median(r.cli.map((c) => c.ms));
  row(
    "folder chosen -> first duel painted",
    median(col((x) => x.chosenToDuelMs)),
    null,
    cli,
    "quenvo-cli's first scan-groups",
    loadOf(col((x) => x.loadAtChoice)),
  );
  row(
    "folder chosen -> first scan-groups in the page",
    median(col((x) => x.chosenToGroupsMs)),
    null,
    cli,
    "quenvo-cli's first scan-groups",
    loadOf(r.cli.map((c) => c.load)),
  );
  row(
    "first scan-groups in the page -> duel painted",
    median(col((x) => x.groupsToDuelMs)),
    GROUPS_TO_DUEL_TARGET_MS,
    NaN,
    "",
    loadOf(col((x) => x.loadAtChoice)),
  );
  row(
    "folder chosen -> scan answered",
    median(col((x) => x.chosenToAnsweredMs)),
    null,
    NaN,
    "",
    loadOf(col((x) => x.loadAtEnd)),
  );
  for (const [scanning, when] of [
    [true, "while the scan runs"],
    [false, "after the scan"],
  ]) {
    const s = steps(scanning);
    const frames = s.map((x) => x.frameMs);
    const pictures = s.map((x) => x.picturesMs);
    const loads = loadOf(col((x) => (scanning ? x.loadAtChoice : x.loadAtEnd)));
    row(
      `duel step -> frame painted, ${when}, median`,
      median(frames),
      STEP_TARGET_MS,
      median(idle(scanning)),
      "idle frame",
      `${s.length} steps, ${loads}`,
    );
    row(
      `duel step -> frame painted, ${when}, 90 %`,
      p90(frames),
      null,
      p90(idle(scanning)),
      "idle frame",
      loads,
    );
    row(
      `duel step -> next pictures painted, ${when}, median`,
      median(pictures),
      null,
      NaN,
      "",
      `${pictures.filter(Number.isFinite).length} pairs`,
    );
    row(`duel step -> next pictures painted, ${when}, 90 %`, p90(pictures), null, NaN, "", loads);
  }
  if (r.review.length === 0) continue;
  const first = r.review.map((x) => x.openings[0]);
  const again = r.review.flatMap((x) => x.openings.slice(1));
  const reviewIdle = r.review.flatMap((x) => x.idle);
  const reviewLoad = loadOf(r.review.map((x) => x.loadAtStart));
  row(
    "review opened (2,000 photos) -> painted",
    median(first.map((o) => o.paintedMs)),
    null,
    median(reviewIdle),
    "idle frame",
    reviewLoad,
  );
  row(
    "review opened -> thumbnails in view decoded",
    median(first.map((o) => o.thumbsMs)),
    null,
    NaN,
    "",
    `${median(first.map((o) => o.thumbs))} thumbnails`,
  );
  row("review opened again -> painted", median(again.map((o) => o.paintedMs)), null, NaN, "", reviewLoad);
}
fs.writeFileSync(path.join(WORK, "last-run.json"), JSON.stringify({ builds: BUILDS, runs }, null, 1));
console.log(`\n(every figure of every round: ${path.join(WORK, "last-run.json")})`);
