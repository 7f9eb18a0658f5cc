// Filing: the split of the scan's photos, the finalize button's rule, the side panel's texts, and
// the controller's confirmation, call and result line over a fake window bridge.
import { describe, expect, it } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { keepAll, keepNone, pickSide } from "../src/state/duel";
import { canFinalize, confirmMessage, finalizeSplit } from "../src/state/finalize";
import { groupLabel, headLine, summaryLine } from "../src/state/sidePanel";
import { recall, reviewCount, reviewList, reviewTag } from "../src/state/review";
import type { PageState } from "../src/state/types";
import { zh } from "../src/texts";
import { BACKGROUND_COMMANDS, group, mainWith, photo, scanOf } from "./fixtures";

const rejected = photo(90, { quality: { score: 8, verdict: "overexposed" } });
const pair = photo(91, { raw_path: "/shoot/IMG_91.CR3", quality: { score: 20, verdict: "blurry" } });

/** Groups of 3, 2 (one culled) and 2; group 0 keeps photo 1, group 1 keeps nothing, group 2 open. */
function decided(): PageState {
  let s = mainWith([], { scan: scanOf([group(0, 3), group(1, 2, 1), group(2, 2)], [rejected, pair]) });
  s = pickSide(pickSide(s, "right"), "left");
  return keepNone(s);
}

const ids = (list: { id: number }[]) => list.map((p) => p.id);

describe("the finalize split", () => {
  it("puts kept photos in picks, everything else of the groups and all culled photos in candidates", () => {
    const split = finalizeSplit(decided())!;
    expect(ids(split.picks)).toEqual([1]);
    expect(ids(split.candidates)).toEqual([0, 2, 10, 11, 20, 21, 15]);
    expect(ids(split.rejects)).toEqual([90, 91]);
  });

  it("takes recalled photos from rejects and culled into the recall group's split", () => {
    let s = recall(recall(decided(), pair), decided().scan!.groups[1]!.culled[0]!);
    s = { ...s, activeGroup: 3 };
    s = pickSide(s, "left");
    const split = finalizeSplit(s)!;
    expect(ids(split.picks)).toEqual([1, 91]);
    expect(ids(split.candidates)).toEqual([0, 2, 10, 11, 20, 21, 15]);
    expect(ids(split.rejects)).toEqual([90]);
  });

  it("writes the confirmation's four lines with an empty line before the last", () => {
    expect(confirmMessage(finalizeSplit(decided())!, zh)).toBe(
      "1_淘汰废片 2 张（机器判定的糊/过曝，可翻查）\n" +
        "2_备选 7 张（含近似片，可能有好片，建议扫一眼）\n" +
        "3_精选 1 张（你选中的）\n" +
        "\n" +
        "照片将移动到源文件夹下的三个子文件夹（同盘瞬时移动，可手动搬回）。",
    );
  });

  it.each<[string, (s: PageState) => PageState, boolean]>([
    ["nothing decided", (s) => s, false],
    ["every group decided with nothing kept", (s) => keepNone(keepNone(s)), false],
    ["one photo kept", (s) => pickSide(s, "left"), true],
    [
      "a kept photo in the recall group only",
      (s) => keepAll({ ...recall(s, rejected), activeGroup: 2 }),
      true,
    ],
  ])("the button with %s is enabled: %s", (_, change, enabled) => {
    const s = change(mainWith([2, 2], { scan: scanOf([group(0, 2), group(1, 2)], [rejected]) }));
    expect(canFinalize(s)).toBe(enabled);
  });
});

describe("side panel and review texts", () => {
  it("counts decided groups and kept photos, and labels rows", () => {
    const s = keepAll(decided());
    expect(headLine(s, zh)).toBe("3/3 组 · 已选 3 张");
    expect(summaryLine(s, s.scan!, zh)).toBe("初筛：99 → 7 张进擂台");
    const starred = { ...group(4, 2), photos: [photo(40, { rating: 3 }), photo(41)] };
    expect(groupLabel(starred, undefined, zh)).toBe("组 5 · 2 张 ★");
    expect(groupLabel(group(0, 3), [1], zh)).toBe("组 1 · 3 张 ✓1");
    expect(groupLabel({ ...group(3, 5), kind: "bracket" }, undefined, zh)).toBe("包围曝光 · 5 张");
    expect(groupLabel({ ...group(3, 5), kind: "burst" }, undefined, zh)).toBe("组 4 · 5 张");
    expect(groupLabel({ id: -1, photos: [rejected], culled: [] }, [], zh)).toBe("召回组 · 1 张 ✓0");
  });

  it("recalling the last reviewed photo empties the review and lists the recall group last", () => {
    let s = mainWith([], { scan: scanOf([group(0, 2, 1)], [rejected]) });
    expect(reviewList(s.scan).map((p) => reviewTag(p, zh))).toEqual(["过曝", "评分截断 50分"]);
    for (const p of reviewList(s.scan)) s = recall(s, p);
    s = recall(s, rejected); // a second click changes nothing
    expect(reviewCount(s.scan)).toBe(0);
    expect(s.recalled.map((p) => p.id)).toEqual([90, 5]);
    expect(s.scan!.total).toBe(99);
    expect(s.scan!.kept).toBe(2);
    expect(headLine(s, zh)).toBe("0/2 组 · 已选 0 张");
  });

  it.each([
    [49.5, "评分截断 50分"],
    [49.49, "评分截断 49分"],
    [null, "评分截断 0分"],
  ])("a culled photo scored %s reads %s", (score, tag) => {
    expect(reviewTag(photo(1, { cullState: "culled", quality: { score, verdict: "ok" } }), zh)).toBe(tag);
  });
});

function filingBridge(confirm: boolean, answer: (args: unknown) => Promise<unknown>) {
  const calls: string[] = [];
  const confirms: [string, string][] = [];
  let sent: unknown = null;
  const bridge: WindowBridge = {
    invoke(command, args) {
      if (!BACKGROUND_COMMANDS.has(command)) calls.push(command);
      if (command === "finalize") {
        sent = args;
        return answer(args);
      }
      return Promise.resolve(null);
    },
    listen: () => () => {},
    pickFolder: () => Promise.resolve(null),
    confirm: (message, title) => {
      confirms.push([message, title]);
      return Promise.resolve(confirm);
    },
    openPath: () => Promise.resolve(),
  };
  return { bridge, calls, confirms, sent: () => sent };
}

describe("finalizing through the controller", () => {
  it("cancelling the confirmation sends nothing", async () => {
    const f = filingBridge(false, () => Promise.resolve({}));
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: decided() });
    await c.finalizeAll();
    expect(f.confirms[0]![1]).toBe("确认归档");
    expect(f.calls).not.toContain("finalize");
    expect(c.getState().finalizeMessage).toBe("");
  });

  it("confirming sends the three lists as path and RAW path, and shows the returned counts", async () => {
    let s = decided();
    s = recall(s, pair);
    s = keepAll({ ...s, activeGroup: 3 });
    const f = filingBridge(true, () =>
      Promise.resolve({ candidates: 6, filed_picks: [], not_filed: [], picks: 2, rejects: 1 }),
    );
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: s });
    await c.finalizeAll();
    expect(f.sent()).toEqual({
      folder: "/shoot",
      rejects: [{ path: "/shoot/IMG_90.jpg", raw_path: null }],
      candidates: [0, 2, 10, 11, 20, 21, 15].map((i) => ({ path: `/shoot/IMG_${i}.jpg`, raw_path: null })),
      picks: [
        { path: "/shoot/IMG_1.jpg", raw_path: null },
        { path: "/shoot/IMG_91.jpg", raw_path: "/shoot/IMG_91.CR3" },
      ],
    });
    expect(c.getState().finalizeMessage).toBe("归档完成：淘汰 1 · 备选 6 · 精选 2");
    expect(c.getState().screen).toBe("main");
    expect(c.getState().winners).toBe(s.winners);
  });

  it("a failure shows the core's text behind the prefix", async () => {
    const f = filingBridge(true, () => Promise.reject("Permission denied (os error 13)"));
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: decided() });
    await c.finalizeAll();
    expect(c.getState().finalizeMessage).toBe("归档失败：Permission denied (os error 13)");
  });

  it("does nothing while no photo is kept, and files once however often it is pressed", async () => {
    const none = filingBridge(true, () => Promise.resolve({}));
    await createController(checkedBridge(none.bridge), {
      preload: () => {},
      initial: mainWith([2]),
    }).finalizeAll();
    expect(none.confirms).toEqual([]);

    let release: (v: unknown) => void = () => {};
    const f = filingBridge(
      true,
      () =>
        new Promise((r) => {
          release = r;
        }),
    );
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: decided() });
    const first = c.finalizeAll();
    await c.finalizeAll();
    await new Promise((r) => setTimeout(r, 0));
    release({ candidates: 7, filed_picks: [], not_filed: [], picks: 1, rejects: 2 });
    await first;
    expect(f.calls.filter((x) => x === "finalize")).toHaveLength(1);
  });
});
