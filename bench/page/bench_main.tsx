// The page under a synthetic 2,000-photo shoot (600 groups, 500 set-aside photos), driven
// through a fake bridge: how long from the scan's answer to the painted main screen, and how
// long one duel step takes to show. The real components and controller run unchanged; only the
// core is replaced. Results go to window.__benchResult for bench/page_bench.mjs to collect.
import { createRoot } from "react-dom/client";
import type { Bridge } from "../../ui/src/bridge";
import { App } from "../../ui/src/components/App";
import { createController } from "../../ui/src/controller";
import { selectGroup } from "../../ui/src/state/duel";
import { groupList } from "../../ui/src/state/groups";
import type { Group, Photo, ScanResult } from "../../ui/src/state/types";
import "../../ui/src/styles/app.css";

const GROUPS = 600;
const IN_GROUPS = 1500;
const REJECTED = 300;
const CULLED = 200;
const RUNS = 9;
const STEPS = 60;

function photo(id: number, over: Partial<Photo> = {}): Photo {
  const name = `IMG_${String(id).padStart(4, "0")}.JPG`;
  return {
    id,
    path: `/bench/shoot/${name}`,
    raw_path: id % 7 === 0 ? `/bench/shoot/${name}.CR3` : null,
    filename: name,
    is_raw: false,
    thumb_path: `/bench/cache/t${id}.jpg`,
    preview_path: `/bench/cache/p${id}.jpg`,
    quality: { score: 40 + (id % 50), verdict: "ok" },
    cullState: "ok",
    rating: id % 97 === 0 ? 3 : 0,
    orientation: id % 3 === 0 ? 6 : 1,
    ...over,
  };
}

function shoot(): ScanResult {
  let id = 0;
  const groups: Group[] = [];
  for (let g = 0; g < GROUPS; g++) {
    // 1500 photos over 600 groups: sizes 1 to 4 in turn, 2.5 on average.
    const size = 1 + (g % 4);
    const culledHere = g < CULLED ? 1 : 0;
    groups.push({
      id: g,
      photos: Array.from({ length: size }, () => photo(id++)),
      culled: Array.from({ length: culledHere }, () => photo(id++, { cullState: "culled" })),
    });
  }
  const rejected = Array.from({ length: REJECTED }, () =>
    photo(id++, { quality: { score: 10, verdict: "blurry" } }),
  );
  return { groups, rejected, total: id, kept: IN_GROUPS, unreadable: [] };
}

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
/** Resolves after the next frame has been painted. */
const painted = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
/** Resolves once queued work (the store's synchronous re-render) has run. */
const settled = () =>
  new Promise<void>((r) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => r();
    c.port2.postMessage(0);
  });
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
};
const until = async (check: () => boolean) => {
  while (!check()) await frame();
};

async function run() {
  let answer: (r: ScanResult) => void = () => {};
  const bridge: Bridge = {
    invoke: (command) =>
      command === "scan_folder"
        ? new Promise((r) => {
            answer = r as typeof answer;
          })
        : Promise.resolve(null),
    listen: () => () => {},
    pickFolder: () => Promise.resolve("/bench/shoot"),
    confirm: () => Promise.resolve(false),
    openPath: () => Promise.resolve(),
  };
  const controller = createController(bridge, { preload: () => {} });
  controller.start();
  createRoot(document.getElementById("root")!).render(<App controller={controller} />);
  await until(() => document.querySelector(".welcome") !== null);

  const toMain: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const result = shoot();
    void controller.chooseFolder();
    await until(() => document.querySelector(".scanning") !== null);
    await painted();
    const t0 = performance.now();
    answer(result);
    await until(() => document.querySelector(".main .group-item") !== null);
    await painted();
    toMain.push(performance.now() - t0);
    if (i < RUNS - 1) {
      controller.backToWelcome();
      await until(() => document.querySelector(".welcome") !== null);
    }
  }

  // Duel steps: right-arrow presses, each a real step (the next pair, or a decision that moves on).
  const commit: number[] = [];
  const shown: number[] = [];
  for (let i = 0; i < STEPS; i++) {
    const s = controller.getState();
    const list = groupList(s);
    const duelable = (k: number) => list[k]!.photos.length > 1 && !s.winners.has(list[k]!.id);
    if (!duelable(s.activeGroup)) {
      let k = s.activeGroup + 1;
      while (!duelable(k)) k++;
      controller.act((x) => selectGroup(x, k));
    }
    await painted();
    const t0 = performance.now();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight" }));
    await settled();
    commit.push(performance.now() - t0);
    await painted();
    shown.push(performance.now() - t0);
  }
  const state = controller.getState();
  return {
    photos: state.scan!.total,
    groups: state.scan!.groups.length,
    setAside: REJECTED + CULLED,
    rows: document.querySelectorAll(".group-item").length,
    decided: state.winners.size,
    steps: STEPS,
    resultToMainMs: { median: median(toMain), runs: toMain },
    duelStepCommitMs: { median: median(commit), max: Math.max(...commit) },
    duelStepPaintedMs: { median: median(shown), max: Math.max(...shown) },
  };
}

(window as unknown as { __benchResult: Promise<unknown> }).__benchResult = run();
