// The main screen while the scan still runs: the progress line and the review button's count as
// photos are set aside, the summary worded as provisional and then as done for a moment, the
// review's word about failed shots still to come, the unreadable files' button, and the group
// rows' time and file names.
import { describe, expect, it } from "vitest";
import { reviewView } from "../src/state/review";
import {
  folderChosen,
  onScanGroups,
  onScanProgress,
  onScanResult,
  onScanStart,
  scanCalled,
  scanEndNoted,
} from "../src/state/scan";
import { clockTime, fileRange, groupDetail, setAsideCount, sidePanelView } from "../src/state/sidePanel";
import { initialState } from "../src/state/initial";
import type { Group, PageState } from "../src/state/types";
import { en, zh } from "../src/texts";
import { group, photo, scanOf } from "./fixtures";

const progress = (done: number, verdict: string) => ({
  done,
  total: 403,
  thumb: `t${done}`,
  file: `IMG_${done}.jpg`,
  verdict,
});

/** A scan of 403 photos that has reached photo 183: 37 set aside so far, 35 of them failed
 *  shots and 2 cut from its one group by score; the main screen shows that group. */
function midScan(): PageState {
  const chosen = folderChosen(initialState(), "/shoot");
  let s = onScanStart(scanCalled(chosen, chosen.scanTag), { total: 403 });
  for (let done = 1; done <= 183; done++) s = onScanProgress(s, progress(done, done <= 35 ? "blurry" : "ok"));
  return onScanGroups(s, [group(0, 5, 2)]);
}

describe("the main screen during a scan", () => {
  it("shows how far the scan is and how many photos it has set aside, in both languages", () => {
    const s = midScan();
    expect(setAsideCount(s)).toBe(37);
    const zhView = sidePanelView(s, zh);
    expect(zhView.progress).toBe("扫描中 183 / 403 · 已筛掉 37");
    expect(zhView.reviewButton).toBe("复核 37");
    expect(zhView.summary?.text).toBe("初筛进行中：已有 5 张进擂台");
    expect(sidePanelView(s, en).progress).toBe("Scanning 183 / 403 · 37 set aside");
  });

  it("says the sorting is done for a moment when the scan ends, then shows the plain figures", () => {
    const s = midScan();
    const result = scanOf([group(0, 5, 2)], [photo(50), photo(51)]);
    const ended = onScanResult(s, s.scanTag, result);
    expect(ended.scanJustEnded).toBe(true);
    const view = sidePanelView(ended, zh);
    expect(view.progress).toBeNull();
    expect(view.summary?.text).toBe(`初筛完成：${result.total} → ${result.kept} 张进擂台`);
    // After the scan the review's own list counts: the failed shots came with the result.
    expect(view.reviewButton).toBe("复核 4");
    expect(sidePanelView(scanEndNoted(ended), zh).summary?.text).toBe(
      `初筛：${result.total} → ${result.kept} 张进擂台`,
    );
  });

  it("does not say 'done' for a result that arrives before the main screen showed anything", () => {
    const chosen = folderChosen(initialState(), "/shoot");
    const s = onScanStart(scanCalled(chosen, chosen.scanTag), { total: 3 });
    expect(onScanResult(s, s.scanTag, scanOf([group(0, 3)])).scanJustEnded).toBe(false);
  });

  it("tells in the review that failed shots found so far are listed when the scan ends", () => {
    const s = midScan();
    const view = reviewView(s, zh);
    expect(view.pending).toBe("扫描中：另有 35 张废片，扫描结束后列在这里");
    expect(view.grid.photos).toHaveLength(2);
    const ended = onScanResult(s, s.scanTag, scanOf([group(0, 5, 2)], [photo(50)]));
    expect(reviewView(ended, zh).pending).toBeNull();
  });

  it("offers the unreadable files from the main screen once the scan has named them", () => {
    const s = midScan();
    expect(sidePanelView(s, zh).unreadable).toBeNull();
    const result = {
      ...scanOf([group(0, 5, 2)]),
      unreadable: [
        { path: "/shoot/a.jpg", reason: "x" },
        { path: "/shoot/b.jpg", reason: "y" },
      ],
    };
    const ended = onScanResult(s, s.scanTag, result);
    expect(sidePanelView(ended, zh).unreadable).toBe("⚠ 2 个文件无法读取 ›");
    expect(sidePanelView(ended, en).unreadable).toBe("⚠ 2 files could not be read ›");
    expect(sidePanelView(onScanResult(s, s.scanTag, scanOf([group(0, 5, 2)])), zh).unreadable).toBeNull();
  });
});

describe("a group row's time and files", () => {
  it.each<[string[], string]>([
    [["IMG_0412.JPG", "IMG_0416.JPG", "IMG_0413.JPG"], "IMG_0412–0416"],
    [["IMG_0412.CR3"], "IMG_0412"],
    [["DSC_0999.jpg", "DSC_1003.jpg"], "DSC_0999–1003"],
    [["a.jpg", "b.jpg"], "a–b"],
    [["IMG_0001.jpg", "DSC_0002.jpg"], "DSC_0002–IMG_0001"],
    [["IMG_0001.jpg", "IMG_0001.jpeg"], "IMG_0001"],
    [[], ""],
  ])("%j reads %s", (names, range) => {
    expect(fileRange(names)).toBe(range);
  });

  it("names the first frame's time, the camera's clock as it read", () => {
    // 2024:05:01 12:34:56 as the camera wrote it.
    expect(clockTime(1714566896)).toBe("12:34:56");
    const g: Group = {
      ...group(0, 2, 1),
      photos: [
        photo(0, { filename: "IMG_0412.JPG", taken_at: 1714566896 }),
        photo(1, { filename: "IMG_0413.JPG" }),
      ],
      culled: [photo(2, { filename: "IMG_0414.JPG" })],
    };
    expect(groupDetail(g)).toBe("12:34:56 · IMG_0412–0414");
    expect(groupDetail({ ...g, photos: g.photos.map((p) => ({ ...p, taken_at: 0 })) })).toBe("IMG_0412–0414");
  });
});
