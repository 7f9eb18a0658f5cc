import { describe, expect, it } from "vitest";
import { initialState } from "../src/state/initial";
import {
  backToWelcome,
  folderChosen,
  onScanFailed,
  onScanGroups,
  onScanProgress,
  onScanResult,
  onScanStart,
  scanCalled,
  stopPressed,
  togglePause,
} from "../src/state/scan";
import { barPercent, pauseLabel, progressLine, scanStage } from "../src/state/scanView";
import { pickSide } from "../src/state/duel";
import type { PageState } from "../src/state/types";
import { zh } from "../src/texts";
import { group, photo, scanOf } from "./fixtures";

/** A scan of /shoot that has been called and announced `total` photos. */
function scanning(total = 10): PageState {
  const chosen = folderChosen(initialState(), "/shoot");
  return onScanStart(scanCalled(chosen, chosen.scanTag), { total });
}

const progress = (
  done: number,
  total: number,
  thumb: string | null = null,
  verdict: string | null = "ok",
) => ({ done, total, thumb, file: thumb ? `${thumb}.jpg` : null, verdict: thumb ? verdict : null });

describe("scan progress", () => {
  it("keeps the last 200 thumbnails, shows 12 in the strip and counts every non-ok photo", () => {
    let s = scanning(300);
    for (let i = 1; i <= 300; i++) {
      s = onScanProgress(s, progress(i, 300, `t${i}`, i % 3 === 0 ? "blurry" : "ok"));
    }
    expect(s.recentThumbs).toHaveLength(200);
    expect(s.recentThumbs[0]!.thumb).toBe("t101");
    expect(s.recentThumbs[199]!.thumb).toBe("t300");
    expect(s.rejectedSoFar).toBe(100);
    const stage = scanStage(s.recentThumbs);
    expect(stage.current?.thumb).toBe("t300");
    expect(stage.strip.map((e) => e.thumb)).toEqual(Array.from({ length: 12 }, (_, i) => `t${288 + i}`));
    expect(progressLine(s, zh)).toBe("300 / 300 · 已剔除 100 张");
  });

  it("an event without a thumbnail moves the bar only", () => {
    const s = onScanProgress(scanning(4), progress(1, 4));
    expect(s.progress).toEqual({ done: 1, total: 4 });
    expect(s.recentThumbs).toEqual([]);
    expect(s.rejectedSoFar).toBe(0);
    expect(barPercent(s.progress)).toBe(25);
  });

  it("a missing verdict counts as ok and a missing file as an empty name", () => {
    const s = onScanProgress(scanning(4), { done: 1, total: 4, thumb: "/t1", file: null, verdict: null });
    expect(s.recentThumbs).toEqual([{ thumb: "/t1", verdict: "ok", file: "", orientation: 1 }]);
    expect(s.rejectedSoFar).toBe(0);
  });

  it("the strip shows fewer entries early on and the stage waits before the first", () => {
    expect(scanStage([])).toEqual({ current: null, strip: [] });
    const three = [1, 2, 3].map((i) => ({ thumb: `t${i}`, verdict: "ok", file: "", orientation: 1 }));
    expect(scanStage(three).strip.map((e) => e.thumb)).toEqual(["t1", "t2"]);
  });

  it.each([
    [{ done: 0, total: 0 }, 0],
    [{ done: 3, total: 0 }, 0],
    [{ done: 1, total: 3 }, 100 / 3],
    [{ done: 5, total: 5 }, 100],
  ])("bar of %o is %s per cent", (p, pct) => {
    expect(barPercent(p)).toBeCloseTo(pct);
  });

  it("scan-start sets the total and zero progress", () => {
    const s = onScanStart(scanning(5), { total: 7 });
    expect([s.scanTotal, s.progress]).toEqual([7, { done: 0, total: 7 }]);
  });
});

describe("merging groups and the result", () => {
  it("appends batches, counts kept photos and takes the announced total", () => {
    let s = onScanGroups(scanning(30), [group(0, 3, 1), group(1, 2)]);
    s = onScanGroups(s, [group(2, 4)]);
    expect(s.scan?.groups.map((g) => g.id)).toEqual([0, 1, 2]);
    expect(s.scan?.kept).toBe(9);
    expect(s.scan?.total).toBe(30);
    expect(s.scan?.rejected).toEqual([]);
  });

  it.each([
    ["scanning", [group(0, 2)], "main"],
    ["scanning", [], "scanning"],
    ["scanning", null, "scanning"],
    ["rejected", [group(0, 2)], "rejected"],
    ["main", [group(0, 2)], "main"],
  ] as const)("a batch on %s (%o) leaves the screen %s", (screen, batch, after) => {
    const s = onScanGroups({ ...scanning(), screen }, batch);
    expect(s.screen).toBe(after);
  });

  it("an empty batch changes nothing", () => {
    const s = scanning();
    expect(onScanGroups(s, [])).toBe(s);
  });

  it("the first batch while paused lifts the pause on the way to the main screen", () => {
    const paused = togglePause(scanning());
    expect(pauseLabel(paused.paused, zh)).toBe("▶ 继续");
    const s = onScanGroups(paused, [group(0, 2)]);
    expect([s.screen, s.paused]).toEqual(["main", false]);
  });

  it.each(["welcome", "scanning", "main", "rejected"] as const)(
    "the result replaces the scan, keeps decisions and shows the main screen from %s",
    (screen) => {
      let s = onScanGroups(scanning(12), [group(0, 2), group(1, 3)]);
      s = pickSide(s, "right");
      s = { ...s, screen };
      const result = scanOf(
        [group(0, 2), group(1, 3), group(2, 2)],
        [photo(90, { quality: { score: 3, verdict: "blurry" } })],
      );
      const after = onScanResult(s, s.scanTag, result);
      expect(after.scan).toBe(result);
      expect(after.winners.get(0)).toEqual([1]);
      expect(after.screen).toBe("main");
      expect(after.scanLive).toBe(false);
    },
  );

  it("a failure shows its text unchanged on the welcome screen; the next choice clears it", () => {
    const s = scanning();
    const failed = onScanFailed(s, s.scanTag, "文件夹里没有找到照片");
    expect([failed.screen, failed.errorText]).toEqual(["welcome", "文件夹里没有找到照片"]);
    expect(folderChosen(failed, "/other").errorText).toBe("");
  });

  it("stop lifts the pause so the button reads pause again", () => {
    const s = stopPressed(togglePause(scanning()));
    expect(pauseLabel(s.paused, zh)).toBe("⏸ 暂停");
  });
});

describe("runs that follow each other", () => {
  it("another folder after going back starts from empty decisions, strip and count", () => {
    let s = scanning(5);
    s = onScanProgress(s, progress(1, 5, "t1", "overexposed"));
    s = onScanGroups(s, [group(0, 2), group(1, 2)]);
    s = pickSide(s, "left");
    s = backToWelcome(s);
    expect([s.screen, s.folder, s.scan]).toEqual(["welcome", "", null]);
    s = folderChosen(s, "/next");
    expect(s.winners.size).toBe(0);
    expect(s.undoStack).toEqual([]);
    expect(s.recentThumbs).toEqual([]);
    expect(s.rejectedSoFar).toBe(0);
    expect([s.activeGroup, s.duel, s.zoom]).toEqual([
      0,
      { champ: 0, challenger: 1 },
      { level: 1, tx: 0, ty: 0 },
    ]);
  });

  it("events and answers of a scan that is no longer current change nothing", () => {
    const first = scanning(5);
    const oldTag = first.scanTag;
    // The user goes back and picks another folder; its scan has not been called yet.
    const waiting = folderChosen(backToWelcome(onScanGroups(first, [group(0, 2)])), "/next");
    for (const s of [backToWelcome(first), waiting]) {
      expect(onScanStart(s, { total: 99 })).toBe(s);
      expect(onScanProgress(s, progress(1, 99, "old"))).toBe(s);
      expect(onScanGroups(s, [group(7, 2)])).toBe(s);
      expect(onScanResult(s, oldTag, scanOf([group(7, 2)]))).toBe(s);
      expect(onScanFailed(s, oldTag, "old failure")).toBe(s);
    }
    // Once the new scan is called its own events count.
    const live = scanCalled(waiting, waiting.scanTag);
    expect(onScanGroups(live, [group(0, 2)]).screen).toBe("main");
    expect(scanCalled(waiting, oldTag)).toBe(waiting);
  });
});
