// The page under a synthetic shoot (`?photos=N`, 20,000 by default: three in ten photos start a
// group, so 20,000 photos make 6,000 groups, with a quarter of the photos set aside), driven
// through a fake bridge. The real components and controller run unchanged; only the core is
// replaced. Measured:
//   - the scan's answer to the painted main screen;
//   - a streamed scan: the events of a fast (warm) scan, a chunk of 24 photos at every frame, while
//     the user steps through duels;
//   - duel steps, review moves, recalls and scrolls: each input is given at the start of a frame
//     (inside a requestAnimationFrame callback) and timed to the end of that frame's rendering
//     (a task queued from the callback runs after style, layout and paint), so a figure under one
//     frame (16.7 ms) means the next frame shows the change;
//   - bursts (a second shoot of the same size in groups of 2 to 200 frames): a duel step with the
//     filmstrip under it, a move of the challenger along the strip (.), and the compare grid's
//     first paint (G), with the strip's frames drawn;
//   - the elements in the document and the script heap after a forced collection, at the start
//     and after every phase, to show that neither grows with scrolling or with time.
// Images point at files that do not exist here: their decoding runs off the main thread in the
// window and is not what this measures. Results go to window.__benchResult for
// bench/page_bench.mjs to collect.
import { createRoot } from "react-dom/client";
import { checkedBridge, type WindowBridge } from "../../ui/src/bridge";
import { App } from "../../ui/src/components/App";
import { createController, type Controller } from "../../ui/src/controller";
import { selectGroup } from "../../ui/src/state/duel";
import { groupList } from "../../ui/src/state/groups";
import type { Group, Photo, ScanResult } from "../../ui/src/state/types";
import "../../ui/src/styles/app.css";

const PHOTOS = Number(new URLSearchParams(location.search).get("photos") ?? 20_000);
const GROUPS = Math.round(PHOTOS * 0.3);
/** Photos per streamed batch of groups, as the scan sends them. */
const SCAN_CHUNK = 24;
const RUNS = 7;
const STEPS = 80;
const MOVES = 40;
const SCROLLS = 24;

function photo(id: number, over: Partial<Photo> = {}): Photo {
  const name = `IMG_${String(id).padStart(5, "0")}.JPG`;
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

/** Groups of 1 to 4 photos in turn (2.5 on average), one culled photo in each of the first
 *  groups until a tenth of the shoot is culled, and the rest rejected by verdict. */
function shoot(): ScanResult {
  let id = 0;
  const culled = Math.round(PHOTOS * 0.1);
  const groups: Group[] = [];
  for (let g = 0; g < GROUPS; g++) {
    const size = 1 + (g % 4);
    groups.push({
      id: g,
      photos: Array.from({ length: size }, () => photo(id++)),
      culled: g < culled ? [photo(id++, { cullState: "culled" })] : [],
    });
  }
  const kept = id - Math.min(culled, GROUPS);
  const rejected = Array.from({ length: Math.max(0, PHOTOS - id) }, () =>
    photo(id++, { quality: { score: 10, verdict: "blurry" } }),
  );
  return { groups, rejected, total: id, kept, unreadable: [] };
}

const frame = () => new Promise<number>((r) => requestAnimationFrame(r));
/** Resolves after the next frame has been painted. */
const painted = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
/** Runs `input` at the start of the next frame; answers the time until that frame is rendered. */
const inputToPainted = (input: () => void) =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => {
      const t0 = performance.now();
      input();
      const c = new MessageChannel();
      c.port1.onmessage = () => resolve(performance.now() - t0);
      c.port2.postMessage(0);
    }),
  );
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
};
const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: median(xs), p90: s[Math.floor(s.length * 0.9)]!, max: s[s.length - 1]!, runs: xs.length };
};
const until = async (check: () => boolean) => {
  while (!check()) await frame();
};
const key = (k: string) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k }));
const elements = () => document.getElementsByTagName("*").length;

/** Script heap in MB after a full collection (Chromium started with --expose-gc and precise
 *  memory figures). */
async function heapMB(): Promise<number> {
  const gc = (window as unknown as { gc?: () => void }).gc;
  for (let i = 0; i < 3; i++) {
    gc?.();
    await painted();
  }
  const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
  return memory ? memory.usedJSHeapSize / 1e6 : NaN;
}

/** The same number of photos in bursts of 2 to 200 frames, every size in turn, none set aside. */
function burstShoot(): ScanResult {
  let id = 0;
  const groups: Group[] = [];
  for (let g = 0; id < PHOTOS; g++) {
    const size = Math.min(PHOTOS - id, 2 + ((g * 67) % 199));
    groups.push({ id: g, photos: Array.from({ length: size }, () => photo(id++)), culled: [] });
  }
  return { groups, rejected: [], total: id, kept: id, unreadable: [] };
}

/** Moves to the next group that has a duel to step through, outside any measured frame. */
async function toDuelableGroup(controller: Controller) {
  const s = controller.getState();
  const list = groupList(s);
  const duelable = (k: number) => list[k]!.photos.length > 1 && !s.winners.has(list[k]!.id);
  if (duelable(s.activeGroup)) return;
  let k = s.activeGroup + 1;
  while (k < list.length && !duelable(k)) k++;
  if (k === list.length) return;
  controller.act((x) => selectGroup(x, k));
  await painted();
}

/**
 * A fast (warm) scan as the window delivers it: the events of one chunk (every photo's progress
 * and the batch of groups it completed) in one script task, one chunk at the start of every
 * frame, while the user duels: a right-arrow in the same frame as every fourth chunk. Then the
 * scan's answer.
 */
async function streamScan(
  controller: Controller,
  handlers: Map<string, (payload: unknown) => void>,
  answer: (r: ScanResult) => void,
  startScan: () => Promise<void>,
) {
  const result = shoot();
  await startScan();
  handlers.get("scan-start")!({ total: PHOTOS });
  const order = result.groups;
  let done = 0;
  let sent = 0;
  const deliverChunk = () => {
    const end = Math.min(PHOTOS, done + SCAN_CHUNK);
    while (done < end) {
      done++;
      handlers.get("scan-progress")!({
        done,
        total: PHOTOS,
        thumb: `/bench/cache/t${done}.jpg`,
        verdict: done % 5 === 0 ? "blurry" : "ok",
        file: `IMG_${done}.JPG`,
        orientation: 1,
      });
    }
    // Groups complete at the pace of the photos they hold.
    const batch: Group[] = [];
    const upTo = Math.floor((done / PHOTOS) * order.length);
    while (sent < upTo) batch.push(order[sent++]!);
    if (batch.length > 0) handlers.get("scan-groups")!(batch);
  };
  let firstGroups = NaN;
  const chunks: number[] = [];
  const steps: number[] = [];
  for (let chunk = 0; done < PHOTOS; chunk++) {
    const onMain = controller.getState().screen === "main";
    if (onMain && chunk % 4 === 3) {
      await toDuelableGroup(controller);
      steps.push(
        await inputToPainted(() => {
          deliverChunk();
          key("ArrowRight");
        }),
      );
    } else {
      const ms = await inputToPainted(deliverChunk);
      if (!onMain && controller.getState().screen === "main") firstGroups = ms;
      else chunks.push(ms);
    }
  }
  const resultMs = await inputToPainted(() => answer(result));
  return { firstGroupsMs: firstGroups, chunkMs: stats(chunks), stepWithChunkMs: stats(steps), resultMs };
}

async function run() {
  // The scan's answer. Once given, the resolver is dropped: a settled promise keeps its value,
  // and the memory lines should count only the page's own copies.
  let resolver: (r: ScanResult) => void = () => {};
  const answer = (r: ScanResult) => {
    const give = resolver;
    resolver = () => {};
    give(r);
  };
  const handlers = new Map<string, (payload: unknown) => void>();
  const bridge: WindowBridge = {
    invoke: (command) =>
      command === "scan_folder"
        ? new Promise((r) => {
            resolver = r as typeof resolver;
          })
        : Promise.resolve(null),
    listen: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    pickFolder: () => Promise.resolve("/bench/shoot"),
    confirm: () => Promise.resolve(false),
    openPath: () => Promise.resolve(),
  };
  // Through the page's reading of answers, as in the window: the scan result is checked too.
  const controller = createController(checkedBridge(bridge), { preload: () => {} });
  controller.start();
  createRoot(document.getElementById("root")!).render(<App controller={controller} />);
  await until(() => document.querySelector(".welcome") !== null);
  const memory: { phase: string; heapMB: number; elements: number }[] = [];
  const note = async (phase: string) => memory.push({ phase, heapMB: await heapMB(), elements: elements() });
  await note("welcome");

  const startScan = async () => {
    void controller.chooseFolder();
    await until(() => document.querySelector(".scanning") !== null);
    await painted();
  };

  // The scan's answer to the painted main screen.
  const toMain: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const result = shoot();
    await startScan();
    const t0 = performance.now();
    answer(result);
    await until(() => document.querySelector(".main .group-item") !== null);
    await painted();
    toMain.push(performance.now() - t0);
    controller.backToWelcome();
    await until(() => document.querySelector(".welcome") !== null);
  }
  await note(`${RUNS} scans opened and left`);

  // A streamed scan, in a function of its own so that the page's copy is the only one left for
  // the memory lines.
  const stream = await streamScan(controller, handlers, answer, startScan);
  await note("after a streamed scan");

  // Duel steps: right-arrow presses, each a real step (the next pair, or a decision that moves on).
  const duel: number[] = [];
  console.profile("duel steps");
  for (let i = 0; i < STEPS; i++) {
    await toDuelableGroup(controller);
    duel.push(await inputToPainted(() => key("ArrowRight")));
  }
  console.profileEnd("duel steps");
  // Late in the cull: every group but the last few hundred decided (as a restored state file
  // leaves them), so each decision saves thousands of paths to the state file.
  controller.act((x) => {
    const list = groupList(x);
    const winners = new Map(x.winners);
    for (const g of list.slice(0, list.length - 300))
      if (!winners.has(g.id)) winners.set(g.id, [g.photos[0]!.id]);
    return { ...x, winners };
  });
  await painted();
  const late: number[] = [];
  console.profile("duel steps late in the cull");
  for (let i = 0; i < STEPS; i++) {
    await toDuelableGroup(controller);
    late.push(await inputToPainted(() => key("ArrowRight")));
  }
  console.profileEnd("duel steps late in the cull");
  // Group moves far down the list, where the side panel has to scroll to the current row.
  const jump: number[] = [];
  for (let i = 1; i <= 8; i++) {
    const k = Math.floor((groupList(controller.getState()).length - 1) * (i / 8));
    jump.push(await inputToPainted(() => controller.act((x) => selectGroup(x, k))));
  }
  const groupMoves: number[] = [];
  for (let i = 0; i < MOVES; i++)
    groupMoves.push(await inputToPainted(() => key(i % 2 ? "ArrowUp" : "ArrowDown")));
  await note(`after ${STEPS} duel steps and ${8 + MOVES} group moves`);

  // The side panel's list scrolled from top to bottom.
  const list = document.querySelector<HTMLElement>(".group-list")!;
  const panelScroll: number[] = [];
  for (let i = 0; i <= SCROLLS; i++) {
    const top = ((list.scrollHeight - list.clientHeight) * i) / SCROLLS;
    panelScroll.push(await inputToPainted(() => list.scrollTo(0, top)));
    await painted(); // the scroll event and the rows it brings
  }
  const mainElements = elements();
  await note("after scrolling the group list through");

  // The review: opening it, moving the focus ring, scrolling the grid through, recalling.
  const openReview = await inputToPainted(() => key("r"));
  await until(() => document.querySelector(".rejected-view") !== null);
  const reviewMoves: number[] = [];
  for (let i = 0; i < MOVES; i++)
    reviewMoves.push(await inputToPainted(() => key(i < 3 ? "ArrowRight" : "ArrowDown")));
  const body = document.querySelector<HTMLElement>(".review-body")!;
  const reviewScroll: number[] = [];
  for (let i = 0; i <= SCROLLS; i++) {
    const top = ((body.scrollHeight - body.clientHeight) * i) / SCROLLS;
    reviewScroll.push(await inputToPainted(() => body.scrollTo(0, top)));
    await painted();
  }
  const reviewElements = elements();
  const recalls: number[] = [];
  for (let i = 0; i < 10; i++) recalls.push(await inputToPainted(() => key("c")));
  await note("after the review");
  const back = await inputToPainted(() => key("Escape"));
  await painted();

  // Bursts: the strip under every duel, moves along it and the compare grid.
  controller.backToWelcome();
  await until(() => document.querySelector(".welcome") !== null);
  await startScan();
  answer(burstShoot());
  await until(() => document.querySelector(".main .filmstrip-frame") !== null);
  await painted();
  const burstGroups = groupList(controller.getState()).length;
  /** The next undecided group of at least `frames` frames, outside any measured frame. */
  const toBurst = async (frames: number) => {
    const s = controller.getState();
    const list = groupList(s);
    let k = s.activeGroup;
    while (k < list.length && (list[k]!.photos.length < frames || s.winners.has(list[k]!.id))) k++;
    if (k !== s.activeGroup && k < list.length) {
      controller.act((x) => selectGroup(x, k));
      await painted();
    }
  };
  const burstSteps: number[] = [];
  for (let i = 0; i < STEPS; i++) {
    await toBurst(150);
    burstSteps.push(await inputToPainted(() => key("ArrowRight")));
  }
  await toBurst(190);
  const stripFrames = document.querySelectorAll(".filmstrip-frame").length;
  const stripGroup = groupList(controller.getState())[controller.getState().activeGroup]!.photos.length;
  const stripMoves: number[] = [];
  console.profile("strip moves");
  for (let i = 0; i < MOVES; i++) stripMoves.push(await inputToPainted(() => key(".")));
  console.profileEnd("strip moves");
  const gridPaints: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    gridPaints.push(await inputToPainted(() => key("g")));
    await painted();
    key("Escape");
    await painted();
  }
  await note("after the bursts");

  // Memory after more scans of the same size: a leak would grow with every one.
  for (let i = 0; i < 3; i++) {
    controller.backToWelcome();
    await until(() => document.querySelector(".welcome") !== null);
    await startScan();
    answer(shoot());
    await until(() => document.querySelector(".main .group-item") !== null);
    await painted();
  }
  await note("after 3 more scans");

  const state = controller.getState();
  return {
    photos: state.scan!.total,
    groups: state.scan!.groups.length,
    setAside: state.scan!.rejected.length + state.scan!.groups.reduce((n, g) => n + g.culled.length, 0),
    resultToMainMs: { ...stats(toMain), all: toMain },
    stream,
    duelStepMs: stats(duel),
    lateDuelStepMs: stats(late),
    groupJumpMs: stats(jump),
    groupMoveMs: stats(groupMoves),
    panelScrollMs: stats(panelScroll),
    reviewOpenMs: openReview,
    reviewMoveMs: stats(reviewMoves),
    reviewScrollMs: stats(reviewScroll),
    recallMs: stats(recalls),
    reviewBackMs: back,
    bursts: {
      groups: burstGroups,
      stepMs: stats(burstSteps),
      stripMoveMs: stats(stripMoves),
      gridMs: stats(gridPaints),
      stripFrames,
      stripGroup,
    },
    elements: { main: mainElements, review: reviewElements },
    memory,
  };
}

(window as unknown as { __benchResult: Promise<unknown> }).__benchResult = run();
