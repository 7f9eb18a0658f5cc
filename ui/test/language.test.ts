// The English page: counts read naturally. The core answers in the page's language already, so
// its texts (errors, reasons) are shown exactly as sent on either page.
import { describe, expect, it } from "vitest";
import { finalizeDoneMessage, finalizeFailedMessage } from "../src/state/finalize";
import { groupLabel, headLine } from "../src/state/sidePanel";
import { reviewView } from "../src/state/review";
import { singleText } from "../src/state/arenaView";
import { undoDoneMessage, undoFailed } from "../src/state/undoFiling";
import { en, zh, type Texts } from "../src/texts";
import { group, mainWith, scanOf } from "./fixtures";

describe("English counts", () => {
  it.each<[string, (t: Texts) => string, string]>([
    ["one kept photo", (t) => singleText(1, t), "✓ Kept 1 photo of this group"],
    ["three kept photos", (t) => singleText(3, t), "✓ Kept 3 photos of this group"],
    ["a row of one photo", (t) => groupLabel(group(0, 1), undefined, t), "Group 1 · 1 photo"],
    ["a decided row of two", (t) => groupLabel(group(4, 2), [7], t), "Group 5 · 2 photos ✓1"],
    [
      "an exposure bracket",
      (t) => groupLabel({ ...group(2, 5), kind: "bracket" }, undefined, t),
      "Exposure bracket · 5 photos",
    ],
    [
      "the recall group",
      (t) => groupLabel({ id: -1, photos: group(0, 1).photos, culled: [] }, [], t),
      "Recalled · 1 photo ✓0",
    ],
    ["the head row", (t) => headLine(mainWith([2]), t), "0/1\u00a0done · 0\u00a0picked"],
    ["one pick to file", (t) => t.side.finalizeButton(1), "Done · file 1 pick"],
    ["no pick to file", (t) => t.side.finalizeButton(0), "Done · file 0 picks"],
    ["a summary of one photo", (t) => t.side.summary(1, 1), "1 photo → 1 to compare"],
    ["a summary", (t) => t.side.summary(40, 12), "40 photos → 12 to compare"],
    [
      "a filing",
      (t) => finalizeDoneMessage({ rejects: 3, candidates: 2, picks: 1 }, t),
      "Filed: 3 rejected · 2 candidates · 1 picked",
    ],
    [
      "one file back",
      (t) => undoDoneMessage({ restored: 1, kept: [] }, t),
      "Filing undone: 1 file back in place",
    ],
    [
      "a filed folder",
      (t) => t.undoFiling.filedFolder(36),
      "This folder has been filed: 36 photos in the three subfolders.",
    ],
  ])("%s", (_, text, expected) => {
    expect(text(en)).toBe(expected);
  });

  it("the confirmation counts photos and names the unreadable files in singular and plural", () => {
    const one = en.finalize.confirmMessage({ rejects: 1, candidates: 0, picks: 2 }, 1, 0).split("\n");
    expect(one.slice(0, 4)).toEqual([
      "1_淘汰废片: 1 photo (blurred or blown out by the machine's judgement; worth a look)",
      "2_备选: 0 photos (look-alikes included; good ones may be among them, take a glance)",
      "3_精选: 2 photos (the ones you picked)",
      "1 more file could not be read and will stay where it is",
    ]);
    expect(one[4]).toBe("");
    expect(en.finalize.confirmMessage({ rejects: 0, candidates: 0, picks: 1 }, 2, 0)).toContain(
      "\n2 more files could not be read and will stay where they are\n\n",
    );
    expect(
      en.finalize.confirmMessage({ rejects: 0, candidates: 0, picks: 1 }, 0, 0).split("\n"),
    ).toHaveLength(5);
  });
});

describe("the core's texts", () => {
  it.each([
    ["English", en, "No photos found in the folder", "another file of that name is in its old place"],
    ["Chinese", zh, "文件夹里没有找到照片", "原来的位置已有另一个同名文件"],
  ] as const)("are shown as sent inside the %s page's own lines", (_, t, error, reason) => {
    expect(finalizeFailedMessage(error, t)).toContain(error);
    expect(
      finalizeDoneMessage(
        { rejects: 0, candidates: 1, picks: 1, not_filed: [{ path: "/s/a.jpg", reason }] },
        t,
      ),
    ).toContain(reason);
    expect(undoDoneMessage({ restored: 2, kept: [{ path: "/s/3_精选/a.xmp", reason }] }, t)).toContain(
      reason,
    );
    expect(undoFailed({ ...mainWith([2]), folder: "/s" }, "/s", error, t).finalizeMessage).toContain(error);
    const review = reviewView(
      {
        ...mainWith([2]),
        scan: { ...scanOf([group(0, 2)]), unreadable: [{ path: "/s/x.jpg", reason }] },
      },
      t,
    );
    expect(review.unreadable?.files[0]?.reason).toBe(reason);
  });
});
