// The view models the screens draw: they change exactly when something drawn changes (the views'
// `memo` compares them), photos carry their orientation to every place that shows them, and the
// review names the files the scan could not read.
import { describe, expect, it } from "vitest";
import { arenaViewModel } from "../src/state/arenaView";
import { cycleZoom, keepAll, pickSide } from "../src/state/duel";
import { confirmMessage, finalizeSplit } from "../src/state/finalize";
import { initialState } from "../src/state/initial";
import { openLightbox, recall, reviewCells, reviewView } from "../src/state/review";
import { sameView } from "../src/state/sameView";
import {
  folderChosen,
  onScanGroups,
  onScanProgress,
  onScanResult,
  onScanStart,
  scanCalled,
} from "../src/state/scan";
import { scanViewModel } from "../src/state/scanView";
import { groupRows, sidePanelView } from "../src/state/sidePanel";
import type { PageState, ScanResult } from "../src/state/types";
import { en, zh, type Texts } from "../src/texts";
import { group, mainWith, photo, scanOf } from "./fixtures";

const progress = (done: number, thumb: string, orientation?: unknown) => ({
  done,
  total: 20,
  thumb,
  file: `${thumb}.jpg`,
  verdict: "ok",
  ...(orientation === undefined ? {} : { orientation }),
});

/** The main screen of a running scan with groups 0 (two photos turned 6 and 8) and 1. */
function duelling(): PageState {
  const chosen = folderChosen(initialState(), "/shoot");
  const s = onScanStart(scanCalled(chosen, chosen.scanTag), { total: 20 });
  const turned = { ...group(0, 2), photos: [photo(0, { orientation: 6 }), photo(1, { orientation: 8 })] };
  return onScanGroups(s, [turned, group(1, 3)]);
}

describe("views redraw for what they draw", () => {
  it("scan progress on the main screen changes the progress line only, not the list or the arena", () => {
    const s = duelling();
    const later = onScanProgress(s, progress(3, "t3"));
    expect(later).not.toBe(s);
    const [before, after] = [sidePanelView(s, zh), sidePanelView(later, zh)];
    expect(after.progress).not.toBe(before.progress);
    expect(sameView({ ...before, progress: null }, { ...after, progress: null })).toBe(true);
    expect(sameView(before.list, after.list)).toBe(true);
    expect(sameView(arenaViewModel(s, zh), arenaViewModel(later, zh))).toBe(true);
  });

  it.each<[string, (s: PageState) => PageState, boolean, boolean]>([
    ["a duel step", (s) => pickSide(s, "right"), true, true],
    ["a zoom", cycleZoom, false, true],
    ["a new batch of groups", (s) => onScanGroups(s, [group(2, 2)]), true, false],
    [
      "a recall",
      (s) => recall({ ...s, scan: { ...s.scan!, rejected: [photo(90)] } }, photo(90)),
      true,
      false,
    ],
  ])("%s redraws the panel: %s, the arena: %s", (_, change, panel, arena) => {
    const s = duelling();
    const next = change(s);
    expect(sameView(sidePanelView(s, zh), sidePanelView(next, zh))).toBe(!panel);
    expect(sameView(arenaViewModel(s, zh), arenaViewModel(next, zh))).toBe(!arena);
  });

  it.each<[unknown, unknown, boolean]>([
    [{ a: [1, { b: "x" }] }, { a: [1, { b: "x" }] }, true],
    [{ a: [1, 2] }, { a: [1, 2, 3] }, false],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ f: () => 1 }, { f: () => 1 }, false],
    [new Map([[1, 2]]), new Map([[1, 2]]), false],
    [null, {}, false],
    [Number.NaN, Number.NaN, true],
  ])("sameView(%o, %o) is %s", (a, b, same) => {
    expect(sameView(a, b)).toBe(same);
  });
});

describe("the duel's pictures", () => {
  it.each<[string, Texts, string, string]>([
    ["Chinese", zh, "左图：IMG_0.jpg", "右图：IMG_1.jpg"],
    ["English", en, "Left: IMG_0.jpg", "Right: IMG_1.jpg"],
  ])("say which side and which file they are (%s)", (_, t, left, right) => {
    const v = arenaViewModel(duelling(), t);
    if (v.kind !== "duel") throw new Error(v.kind);
    expect([v.left.picture.alt, v.right.picture.alt]).toEqual([left, right]);
  });
});

describe("photos carry their orientation", () => {
  it("to the scanning screen's current photo and strip; an event without it shows as stored", () => {
    const chosen = folderChosen(initialState(), "/shoot");
    let s = onScanStart(scanCalled(chosen, chosen.scanTag), { total: 20 });
    s = onScanProgress(s, progress(1, "t1", 6));
    s = onScanProgress(s, progress(2, "t2"));
    s = onScanProgress(s, progress(3, "t3", 5));
    const v = scanViewModel(s, zh);
    expect(v.current?.picture).toEqual({ path: "t3", alt: "t3.jpg", orientation: 5 });
    expect(v.strip.map((e) => e.picture.orientation)).toEqual([6, 1]);
  });

  it("to both sides of the duel, with the shared zoom turned for each", () => {
    const v = arenaViewModel(cycleZoom(duelling()), zh);
    if (v.kind !== "duel") throw new Error(v.kind);
    expect([v.left.picture.orientation, v.right.picture.orientation]).toEqual([6, 8]);
    expect(v.left.transform).toBe("translate(0px, 0px) scale(2) rotate(90deg)");
    expect(v.right.transform).toBe("translate(0px, 0px) scale(2) rotate(-90deg)");
  });

  it("to the single view, the group rows, the review grid and the lightbox", () => {
    const decided = keepAll(duelling());
    const single = arenaViewModel({ ...decided, activeGroup: 0 }, zh);
    expect(single.kind === "single" && single.picture).toEqual({
      path: "/cache/thumbs/p0.jpg",
      alt: "IMG_0.jpg",
      orientation: 6,
    });
    expect(groupRows(sidePanelView(decided, zh).list, 0, 1)[0]!.thumb?.orientation).toBe(6);
    const turned = photo(90, { orientation: 7, quality: { score: 3, verdict: "blurry" } });
    const review = openLightbox(
      mainWith([2], { scan: scanOf([group(0, 2)], [turned]), screen: "rejected" }),
      turned,
    );
    const v = reviewView(review, zh);
    expect(reviewCells(v.grid, 0, Infinity).map((c) => c.thumb.orientation)).toEqual([7]);
    expect(v.lightbox?.picture).toEqual({ path: "/cache/thumbs/p90.jpg", alt: "IMG_90.jpg", orientation: 7 });
  });
});

describe("files the scan could not read", () => {
  // The core answers in the page's language: these reasons come in Chinese, as a Chinese page's.
  const unreadable = [
    { path: "/shoot/card/IMG_0007.JPG", reason: "JPEG 数据已损坏" },
    { path: "/shoot/IMG_0031.TIF", reason: "不支持的色彩空间（CMYK）" },
  ];
  const withUnreadable = (s: PageState): PageState => {
    const result: ScanResult = {
      ...scanOf([group(0, 2)], [photo(90, { quality: { score: 3, verdict: "blurry" } })]),
      total: 5,
      unreadable,
    };
    // A scan that reached all it found: three records and two unreadable files.
    return onScanResult({ ...s, scanTotal: 5 }, s.scanTag, result);
  };

  it("are listed in the review below the set-aside photos, by file name and reason as sent", () => {
    const v = reviewView({ ...withUnreadable(duelling()), screen: "rejected" }, zh);
    expect(v.heading).toBe("复核被筛掉的照片（1）");
    expect(v.unreadable).toEqual({
      heading: "读不出来的文件（2）",
      note: "没能生成预览，归档时留在原处不动",
      files: [
        { key: "0:/shoot/card/IMG_0007.JPG", name: "IMG_0007.JPG", reason: "JPEG 数据已损坏" },
        { key: "1:/shoot/IMG_0031.TIF", name: "IMG_0031.TIF", reason: "不支持的色彩空间（CMYK）" },
      ],
    });
  });

  it("are not listed while there are none, nor before the scan answers, nor from a core that names none", () => {
    expect(reviewView({ ...duelling(), screen: "rejected" }, zh).unreadable).toBeNull();
    const s = duelling();
    const { unreadable: _, ...older } = scanOf([group(0, 2)]);
    const answered = onScanResult(s, s.scanTag, older as ScanResult);
    expect(answered.scan?.unreadable).toEqual([]);
    expect(reviewView({ ...answered, screen: "rejected" }, zh).unreadable).toBeNull();
  });

  it("stay where they are: the confirmation says how many, and finalize is not sent them", () => {
    const s = pickSide(withUnreadable(duelling()), "left");
    const split = finalizeSplit(s)!;
    expect(confirmMessage(split, zh)).toBe(
      "1_淘汰废片 1 张（机器判定的糊/过曝，可翻查）\n" +
        "2_备选 1 张（含近似片，可能有好片，建议扫一眼）\n" +
        "3_精选 1 张（你选中的）\n" +
        "另有 2 个文件读不出来，留在原处不动\n" +
        "\n" +
        "照片将移动到源文件夹下的三个子文件夹（同盘瞬时移动，可手动搬回）。",
    );
    const sent = [...split.picks, ...split.candidates, ...split.rejects].map((p) => p.path);
    expect(sent.some((p) => unreadable.some((u) => u.path === p))).toBe(false);
  });
});
