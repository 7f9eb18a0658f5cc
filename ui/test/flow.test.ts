// The culling flow around the duel: the filed state after a finalize, the click guard, what the
// single view shows of a decided group, and the shooting information line.
import { describe, expect, it } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { arenaViewModel } from "../src/state/arenaView";
import { sessionText } from "../src/state/autosave";
import { CLICK_GUARD_MS, clickAccepted, pairChanged } from "../src/state/clickGuard";
import {
  clickImage,
  confirmFirst,
  cycleZoom,
  decideGroup,
  keepAll,
  keepNone,
  pickSide,
  reDuel,
  selectGroup,
  undo,
} from "../src/state/duel";
import { infoLine, parsePhotoInfo, PHOTO_INFO_KEPT, withPhotoInfo } from "../src/state/photoInfo";
import { recall, recallFromLightbox, reviewCells, reviewView, showReview } from "../src/state/review";
import { backToWelcome, folderChosen } from "../src/state/scan";
import { sidePanelView } from "../src/state/sidePanel";
import type { PageState, PhotoInfo } from "../src/state/types";
import { filingDone } from "../src/state/undoFiling";
import { filingStarted } from "../src/state/filed";
import { zh } from "../src/texts";
import { BACKGROUND_COMMANDS, group, mainWith, photo, scanOf } from "./fixtures";

const blurry = photo(90, { quality: { score: 12, verdict: "blurry" } });
/** Group 0 decided keeping photo 1, group 1 undecided, one set-aside photo, a step to undo. */
function working(): PageState {
  const s = mainWith([2, 3], { scan: scanOf([group(0, 2), group(1, 3)], [blurry]) });
  return pickSide(s, "right");
}
const filedRun = (): PageState =>
  filingDone({ ...working(), finalizeMessage: "归档完成：淘汰 1 · 备选 4 · 精选 1" }, "/shoot");

describe("the filed state", () => {
  const locked: [string, (s: PageState) => PageState][] = [
    ["a duel step", (s) => pickSide(s, "left")],
    ["a click on a picture", (s) => clickImage(s, "right")],
    ["keep all", keepAll],
    ["keep none", keepNone],
    ["a decision", (s) => decideGroup(s, [10])],
    ["confirm", (s) => confirmFirst(selectGroup(s, 0))],
    ["re-duel", (s) => reDuel(selectGroup(s, 0))],
    ["undo", undo],
    ["a recall", (s) => recall(s, blurry)],
    ["a recall from the lightbox", (s) => recallFromLightbox({ ...s, lightboxPhoto: blurry }, blurry)],
  ];
  const lockedStates: [string, () => PageState][] = [
    ["while finalize runs", () => filingStarted(working(), "/shoot")],
    ["once filed", filedRun],
  ];
  it.each(
    lockedStates.flatMap(([when, state]) =>
      locked.map(([name, change]) => [`${name} ${when}`, state, change] as const),
    ),
  )("%s changes no decision", (_name, state, change) => {
    const s = state();
    const after = change(s);
    expect(after.winners).toBe(s.winners);
    expect(after.recalled).toBe(s.recalled);
    expect(after.undoStack).toBe(s.undoStack);
    expect(after.duel).toEqual(s.duel);
  });

  it("saves nothing, files nothing again, and keeps the result line with its undo", () => {
    const s = filedRun();
    expect(sessionText(working())).not.toBeNull();
    expect(sessionText(filingStarted(working(), "/shoot"))).toBeNull();
    expect(sessionText(s)).toBeNull();
    expect(sessionText(cycleZoom(selectGroup(s, 1)))).toBeNull();
    const side = sidePanelView(s, zh);
    expect(side.finalize).toEqual({ label: "✓ 本文件夹已归档", disabled: true, reason: null });
    expect(side.message).toBe("归档完成：淘汰 1 · 备选 4 · 精选 1");
    expect(side.undoFiling).toBe("撤销归档");
  });

  it("shows every deciding control disabled, and recall buttons too", () => {
    const s = filedRun();
    const duel = arenaViewModel(s, zh);
    expect(duel.kind === "duel" && duel.locked).toBe(true);
    expect(duel.kind === "duel" && duel.undo.disabled).toBe(true);
    const single = arenaViewModel(selectGroup(s, 0), zh);
    expect(single.kind === "single" && single.action).toEqual({
      label: "重新 PK",
      reDuel: true,
      disabled: true,
    });
    const review = reviewView(showReview(s), zh);
    expect(reviewCells(review.grid, 0, Infinity).map((c) => c.locked)).toEqual([true]);
    expect(
      arenaViewModel(working(), zh).kind === "duel" &&
        (arenaViewModel(working(), zh) as { locked: boolean }).locked,
    ).toBe(false);
  });

  it("belongs to its folder: a late answer for another folder, a new folder and the way home leave it", () => {
    expect(filingDone(working(), "/elsewhere").filed).toBe(false);
    expect(filingStarted(working(), "/elsewhere").filing).toBe(false);
    const s = filedRun();
    expect(folderChosen(s, "/shoot").filed).toBe(false);
    expect(folderChosen(s, "/other").filed).toBe(false);
    expect(backToWelcome(s).filed).toBe(false);
  });
});

function coreBridge(now: { t: number }) {
  const calls: string[] = [];
  let confirms = 0;
  const bridge: WindowBridge = {
    invoke(command, args) {
      // Faces are asked for in the background; their order is checked on its own.
      if (command === "group_faces") return Promise.resolve({ photos: [] });
      if (command === "prepare_faces") return Promise.resolve({});
      calls.push(command === "photo_info" ? `photo_info ${(args as { path: string }).path}` : command);
      if (command === "finalize")
        return Promise.resolve({ rejects: 1, candidates: 4, picks: 1, filed_picks: [], not_filed: [] });
      if (command === "photo_info") {
        return Promise.resolve({
          exposure: "1/250",
          aperture: "f/2.8",
          iso: 400,
          focal_length: "85 mm",
          lens: null,
          camera: "Canon EOS R5",
          taken: "2024-05-01 12:34:56",
          width: 6000,
          height: 4000,
          file_size: 4_718_592,
        });
      }
      return Promise.resolve(null);
    },
    listen: () => () => {},
    pickFolder: () => Promise.resolve(null),
    confirm: () => {
      confirms++;
      return Promise.resolve(true);
    },
    openPath: () => Promise.resolve(),
  };
  return { bridge, calls, confirms: () => confirms, clock: () => now.t };
}

describe("the filed state through the controller", () => {
  it("a second finalize, the F key and later keys neither file nor save", async () => {
    const now = { t: 0 };
    const f = coreBridge(now);
    const c = createController(checkedBridge(f.bridge), {
      preload: () => {},
      initial: working(),
      now: f.clock,
    });
    await c.finalizeAll();
    expect(f.confirms()).toBe(1);
    expect(c.getState().filed).toBe(true);
    const before = f.calls.filter((x) => !x.startsWith("photo_info"));
    expect(before).toEqual(["finalize"]);

    await c.finalizeAll();
    c.key({ key: "f" });
    for (const key of ["ArrowLeft", "a", "x", "Enter", "u", "ArrowDown", "n", "z"]) c.key({ key });
    c.click((s) => pickSide(s, "left"));
    await Promise.resolve();
    expect(f.confirms()).toBe(1);
    expect(f.calls.filter((x) => !x.startsWith("photo_info"))).toEqual(["finalize"]);
  });
});

describe("a finalize under way", () => {
  it("locks the decisions until it answers; a failure opens them again", async () => {
    const calls: string[] = [];
    let answer: { reject: (e: unknown) => void } | null = null;
    const bridge: WindowBridge = {
      invoke(command) {
        if (!BACKGROUND_COMMANDS.has(command)) calls.push(command);
        if (command === "finalize")
          return new Promise((_resolve, reject) => {
            answer = { reject };
          });
        return Promise.resolve(null);
      },
      listen: () => () => {},
      pickFolder: () => Promise.resolve(null),
      confirm: () => Promise.resolve(true),
      openPath: () => Promise.resolve(),
    };
    const c = createController(checkedBridge(bridge), {
      preload: () => {},
      initial: working(),
      now: () => 1e6,
    });
    const filing = c.finalizeAll();
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual(["finalize"]);
    const before = c.getState().winners;
    for (const key of ["ArrowLeft", "a", "x", "u"]) c.key({ key });
    c.click(keepAll);
    expect(c.getState().winners).toBe(before);
    expect(calls).toEqual(["finalize"]);

    answer!.reject("没有权限 (os error 13)");
    await filing;
    expect(c.getState().finalizeMessage).toBe("归档失败：没有权限 (os error 13)");
    expect(c.getState().filed).toBe(false);
    expect(calls).toEqual(["finalize", "save_session"]); // the decisions are saved again, as they are
    c.key({ key: "x" });
    expect(c.getState().winners).not.toBe(before);
    expect(calls).toEqual(["finalize", "save_session", "save_session"]);
  });
});

describe("the click guard", () => {
  // The pair changed at 1000; the first click of the series came at `first`.
  it.each<[string, number, number, number, boolean]>([
    ["a click at once is dropped", 0, 900, 1, false],
    ["a click just before the guard ends is dropped", CLICK_GUARD_MS - 1, 900, 1, false],
    ["a click once the guard ended counts", CLICK_GUARD_MS, 900, 1, true],
    ["the second click of a slow double-click whose first changed the pair is dropped", 450, 1000, 2, false],
    ["a triple-click's third click, likewise", 700, 1000, 3, false],
    ["the second click of a double-click whose first changed nothing counts", 450, 1200, 2, true],
  ])("%s", (_name, after, first, detail, counts) => {
    expect(clickAccepted({ changedAt: 1000, seriesAt: first }, 1000 + after, detail)).toBe(counts);
  });

  it.each<[string, (s: PageState) => PageState, boolean]>([
    ["a duel step", (s) => pickSide(s, "right"), true],
    ["a decision that moves on", keepAll, true],
    ["undo back to the earlier pair", (s) => undo(pickSide(s, "right")), false],
    ["a zoom", cycleZoom, false],
    ["another group", (s) => selectGroup(s, 1), true],
    ["a re-duel", (s) => reDuel(keepNone(s)), true],
    ["recalling on the review", (s) => recall(showReview(s), blurry), true],
  ])("%s: the pair on screen changed = %s", (_name, change, changed) => {
    const s = mainWith([3, 2], { scan: scanOf([group(0, 3), group(1, 2)], [blurry]) });
    expect(pairChanged({ changedAt: 5, seriesAt: 1 }, s, change(s), 900).changedAt).toBe(changed ? 900 : 5);
  });

  it("a double-click on a picture decides one round; a later click decides the next", () => {
    const now = { t: 10_000 };
    const f = coreBridge(now);
    const c = createController(checkedBridge(f.bridge), {
      preload: () => {},
      initial: mainWith([4]),
      now: f.clock,
    });
    const clickRight = (detail = 1) => c.click((s) => clickImage(s, "right"), detail);
    clickRight();
    expect(c.getState().duel).toEqual({ champ: 1, challenger: 2 });
    now.t += 120;
    clickRight(2);
    expect(c.getState().duel).toEqual({ champ: 1, challenger: 2 });
    expect(c.getState().undoStack).toHaveLength(1);
    now.t += 1000;
    clickRight();
    expect(c.getState().duel).toEqual({ champ: 2, challenger: 3 });
    // A slow triple-click: its later clicks come after the guard, still on the new pair.
    c.act(undo);
    now.t += 1000;
    clickRight();
    now.t += CLICK_GUARD_MS + 50;
    clickRight(2);
    now.t += CLICK_GUARD_MS + 50;
    clickRight(3);
    expect(c.getState().duel).toEqual({ champ: 2, challenger: 3 });
    expect(c.getState().undoStack).toHaveLength(2);
    // A zoom is no decision: it is never dropped.
    now.t += 1;
    c.act(cycleZoom);
    expect(c.getState().zoom.level).toBe(2);
  });
});

describe("the single view shows what was kept", () => {
  const view = (s: PageState) => {
    const v = arenaViewModel(s, zh);
    if (v.kind !== "single") throw new Error(`expected the single view, got ${v.kind}`);
    return v;
  };

  it.each<
    [string, Partial<PageState>, { file: string; counter: string | null; dimmed: boolean; text: string }]
  >([
    [
      "the kept photo, not the group's first",
      { winners: new Map([[0, [2]]]) },
      { file: "IMG_2.jpg", counter: null, dimmed: false, text: "✓ 本组保留 1 张" },
    ],
    [
      "several kept: the first kept in the group's order, with its place",
      { winners: new Map([[0, [3, 1]]]) },
      { file: "IMG_1.jpg", counter: "1 / 2", dimmed: false, text: "✓ 本组保留 2 张" },
    ],
    [
      "after flipping on: the second kept",
      { winners: new Map([[0, [3, 1]]]), keptShown: { group: 0, index: 1 } },
      { file: "IMG_3.jpg", counter: "2 / 2", dimmed: false, text: "✓ 本组保留 2 张" },
    ],
    [
      "a flip remembered for another group counts for nothing here",
      { winners: new Map([[0, [3, 1]]]), keptShown: { group: 5, index: 1 } },
      { file: "IMG_1.jpg", counter: "1 / 2", dimmed: false, text: "✓ 本组保留 2 张" },
    ],
    [
      "none kept: the first photo, dimmed",
      { winners: new Map([[0, []]]) },
      { file: "IMG_0.jpg", counter: null, dimmed: true, text: "本组已全部放弃" },
    ],
  ])("%s", (_name, over, want) => {
    const v = view(mainWith([4], over));
    expect({ file: v.file, counter: v.counter, dimmed: v.dimmed, text: v.text }).toEqual(want);
    expect(v.picture?.path).toBe(`/cache/thumbs/p${want.file.slice(4, -4)}.jpg`);
    expect(v.score).toBe("评分 50");
  });

  it("a one-photo group shows its photo's name, and review cells show theirs", () => {
    expect(view(mainWith([1])).file).toBe("IMG_0.jpg");
    const s = showReview(mainWith([2], { scan: scanOf([group(0, 2)], [blurry]) }));
    expect(reviewCells(reviewView(s, zh).grid, 0, Infinity).map((c) => c.file)).toEqual(["IMG_90.jpg"]);
  });
});

describe("shooting information", () => {
  const full: PhotoInfo = {
    exposure: "1/250",
    aperture: "f/2.8",
    iso: 400,
    focal_length: "85 mm",
    lens: "RF85mm F1.2 L USM",
    camera: "Canon EOS R5",
    taken: "2024-05-01 12:34:56",
    width: 6000,
    height: 4000,
    file_size: 4_718_592,
  };
  const none: PhotoInfo = {
    exposure: null,
    aperture: null,
    iso: null,
    focal_length: null,
    lens: null,
    camera: null,
    taken: null,
    width: null,
    height: null,
    file_size: 2048,
  };

  it.each<[string, PhotoInfo | null | undefined, string, string]>([
    [
      "everything",
      full,
      "1/250 · f/2.8 · ISO 400 · 85 mm · 2024-05-01 12:34:56 · RF85mm F1.2 L USM",
      "1/250\nf/2.8\nISO 400\n85 mm\n2024-05-01 12:34:56\nRF85mm F1.2 L USM\nCanon EOS R5\n6000 × 4000\n4.5 MB",
    ],
    [
      "no lens: the camera stands in",
      { ...full, lens: null, exposure: null },
      "f/2.8 · ISO 400 · 85 mm · 2024-05-01 12:34:56 · Canon EOS R5",
      "f/2.8\nISO 400\n85 mm\n2024-05-01 12:34:56\nCanon EOS R5\n6000 × 4000\n4.5 MB",
    ],
    ["a photo that says nothing", none, "无拍摄信息", "2 KB"],
    ["an answer on its way", undefined, "", ""],
    ["a failed call", null, "", ""],
  ])("%s", (_name, info, text, title) => {
    expect(infoLine(info, zh)).toEqual({ text, title });
  });

  it("reads only what has the expected type", () => {
    expect(parsePhotoInfo({ ...full, iso: "400", lens: 7, width: -1 })).toEqual({
      ...full,
      iso: null,
      lens: null,
      width: null,
    });
    expect(parsePhotoInfo("oops")).toBeNull();
    expect(parsePhotoInfo(null)).toBeNull();
  });

  it("keeps at most a bounded number of answers, the newest", () => {
    let s = mainWith([2]);
    for (let i = 0; i <= PHOTO_INFO_KEPT; i++) s = withPhotoInfo(s, `/p${i}.jpg`, none);
    expect(s.photoInfo.size).toBe(PHOTO_INFO_KEPT);
    expect(s.photoInfo.has("/p0.jpg")).toBe(false);
    expect(s.photoInfo.has(`/p${PHOTO_INFO_KEPT}.jpg`)).toBe(true);
  });

  it("is asked for once per photo as it appears, and fills in the captions", async () => {
    const now = { t: 0 };
    const f = coreBridge(now);
    const c = createController(checkedBridge(f.bridge), {
      preload: () => {},
      initial: mainWith([3]),
      now: f.clock,
    });
    c.act((s) => s); // nothing changed: nothing asked
    c.act(cycleZoom); // the same pair: asks for the pair once
    c.act(cycleZoom);
    // The answers come back through the bridge's reading of them.
    await new Promise((r) => setTimeout(r, 0));
    expect(f.calls).toEqual(["photo_info /shoot/IMG_0.jpg", "photo_info /shoot/IMG_1.jpg"]);
    const duel = arenaViewModel(c.getState(), zh);
    expect(duel.kind === "duel" && [duel.left.info.text, duel.right.info.text]).toEqual([
      "1/250 · f/2.8 · ISO 400 · 85 mm · 2024-05-01 12:34:56 · Canon EOS R5",
      "1/250 · f/2.8 · ISO 400 · 85 mm · 2024-05-01 12:34:56 · Canon EOS R5",
    ]);
    c.key({ key: "ArrowRight" }); // photo 1 stays on screen, photo 2 comes
    expect(f.calls.slice(2)).toEqual(["photo_info /shoot/IMG_2.jpg"]);
  });
});
