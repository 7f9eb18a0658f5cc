// The English page: counts read naturally, the core's Chinese texts are shown in English wherever
// the page shows them (and exactly as sent on the Chinese page), and the table of core texts
// covers every Chinese text the core's sources can answer with; the Chinese page shows the
// readers' English reasons for a file it could not read in Chinese.
import { describe, expect, it } from "vitest";
import { shownCoreText } from "../src/state/labels";
import { shownReason } from "../src/state/reasons";
import { finalizeDoneMessage, finalizeFailedMessage } from "../src/state/finalize";
import { groupLabel, headLine } from "../src/state/sidePanel";
import { reviewView } from "../src/state/review";
import { singleText } from "../src/state/arenaView";
import { undoDoneMessage, undoFailed } from "../src/state/undoFiling";
import { CORE_TEXTS, en, zh, type Texts } from "../src/texts";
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
  it.each<[string, string, string]>([
    ["a whole text", "文件夹里没有找到照片", "No photos found in the folder"],
    [
      "a whole text that begins like a prefix",
      "照片读取程序无法启动：没有按时应答",
      "The photo reader could not be started: it did not answer in time",
    ],
    [
      "a prefix with the system's reason",
      "照片读取程序无法启动：No such file or directory (os error 2)",
      "The photo reader could not be started: No such file or directory (os error 2)",
    ],
    [
      "a prefix with its path",
      "要归档的文件不在所选文件夹里：/elsewhere/a.jpg",
      "A file to be filed is not in the chosen folder: /elsewhere/a.jpg",
    ],
    [
      "a filing record's prefix with its path",
      "归档记录里有不安全的路径，什么都没有改动：../a.jpg",
      "The filing record holds an unsafe path; nothing was changed: ../a.jpg",
    ],
    [
      "a text the table does not know",
      "cannot open the file: Permission denied (os error 13)",
      "cannot open the file: Permission denied (os error 13)",
    ],
    ["a known text inside a longer one", "错误：文件夹里没有找到照片", "错误：文件夹里没有找到照片"],
    ["empty", "", ""],
  ])("%s is shown in English as needed", (_, sent, shown) => {
    expect(shownCoreText(sent, en)).toBe(shown);
  });

  it("keep their exact bytes on the Chinese page", () => {
    for (const text of [...CORE_TEXTS, "要归档的文件不在所选文件夹里：/x/y.jpg", "other"])
      expect(shownCoreText(text, zh)).toBe(text);
  });

  it("are translated inside the page's own result lines", () => {
    expect(finalizeFailedMessage("这个文件夹正在归档或撤销中，请等它结束后再试", en)).toBe(
      "Filing failed: This folder is being filed or restored; try again when that has finished",
    );
    expect(
      finalizeDoneMessage(
        {
          rejects: 0,
          candidates: 1,
          picks: 1,
          not_filed: [{ path: "/s/a.jpg", reason: "原来的位置已有另一个同名文件" }],
        },
        en,
      ),
    ).toBe(
      "Filed: 0 rejected · 1 candidate · 1 picked; 1 photo was not filed and stays in place (another file of that name is in its old place)",
    );
    expect(
      undoDoneMessage(
        { restored: 2, kept: [{ path: "/s/3_精选/a.xmp", reason: "评分文件在归档后被改动过" }] },
        en,
      ),
    ).toBe(
      "Filing undone: 2 files back in place; left in the subfolders: a.xmp (the rating file was changed after filing)",
    );
    const failed = undoFailed({ ...mainWith([2]), folder: "/s" }, "/s", "这个文件夹没有可以撤销的归档", en);
    expect(failed.finalizeMessage).toBe("Undo failed: This folder has no filing to undo");
    const unreadable = reviewView(
      {
        ...mainWith([2]),
        scan: {
          ...scanOf([group(0, 2)]),
          unreadable: [{ path: "/s/x.jpg", reason: "文件夹里没有找到照片" }],
        },
      },
      en,
    );
    expect(unreadable.unreadable?.files[0]?.reason).toBe("No photos found in the folder");
  });

  // Every Chinese text in the sources of the core's layers, minus the names that are not messages.
  const NOT_MESSAGES = new Set(["1_淘汰废片", "2_备选", "3_精选", "昆沃 Quenvo"]);
  const sources = import.meta.glob("../../{core,platform,scan,filing,host}/**/*.{cpp,hpp}", {
    query: "?raw",
    import: "default",
    eager: true,
  }) as Record<string, string>;

  it("the table holds every Chinese text the core can answer with", () => {
    expect(Object.keys(sources).length).toBeGreaterThan(20);
    const found = new Set<string>();
    for (const text of Object.values(sources)) {
      for (const line of text.split("\n")) {
        const code = line.replace(/^\s*\/\/.*$/, "").replace(/\s\/\/\s.*$/, "");
        for (const m of code.matchAll(/"((?:[^"\\]|\\.)*)"/g)) {
          if (/[\u4e00-\u9fff]/.test(m[1]!) && !NOT_MESSAGES.has(m[1]!)) found.add(m[1]!);
        }
      }
    }
    expect(found.size).toBeGreaterThan(0);
    expect([...found].filter((t) => !(CORE_TEXTS as readonly string[]).includes(t))).toEqual([]);
  });

  // The readers' reasons: English constants named *_TEXT, and *_PREFIX ones ending in ": " (a
  // reason's beginning), in the scan's and the readers' sources.
  it("the Chinese page knows every reason the readers give", () => {
    const reasons = new Set<string>();
    for (const [file, text] of Object.entries(sources)) {
      if (!/\/(scan|platform)\//.test(file)) continue;
      for (const m of text.matchAll(/[A-Z_]+_(?:TEXT\s*=\s*"([^"\\]*)"|PREFIX\s*=\s*"([^"\\]*: )")/g)) {
        const reason = m[1] ?? m[2]!;
        if (!/[\u4e00-\u9fff]/.test(reason)) reasons.add(reason);
      }
    }
    expect(reasons.size).toBeGreaterThan(10);
    expect([...reasons].filter((r) => shownReason(r, zh) === r)).toEqual([]);
  });
});

describe("why a file could not be read", () => {
  it.each<[string, string, string]>([
    ["truncated JPEG data", "JPEG 数据不完整（文件被截断）", "truncated JPEG data"],
    ["damaged TIFF data", "TIFF 数据已损坏", "damaged TIFF data"],
    ["not TIFF data", "不是 TIFF 数据", "not TIFF data"],
    ["unsupported HEIF variant", "不支持的 HEIF 格式变体", "unsupported HEIF variant"],
    ["unsupported colour space (CMYK)", "不支持的色彩空间（CMYK）", "unsupported colour space (CMYK)"],
    ["too large to read", "文件太大，无法读取", "too large to read"],
    ["RAW data truncated", "RAW 数据不完整（文件被截断）", "RAW data truncated"],
    [
      "RAW format not supported by LibRaw: unknown camera",
      "LibRaw 不支持这种 RAW 格式：未知相机",
      "RAW format not supported by LibRaw: unknown camera",
    ],
    [
      "cannot read the file: Input/output error",
      "无法读取文件：Input/output error",
      "cannot read the file: Input/output error",
    ],
    ["文件夹里没有找到照片", "文件夹里没有找到照片", "No photos found in the folder"],
    ["IDAT: CRC error", "IDAT: CRC error", "IDAT: CRC error"],
    [
      "preview image inside the RAW file: truncated JPEG data",
      "RAW 文件里的预览图：JPEG 数据不完整（文件被截断）",
      "preview image inside the RAW file: truncated JPEG data",
    ],
  ])("%s", (reason, chinese, english) => {
    expect(shownReason(reason, zh)).toBe(chinese);
    expect(shownReason(reason, en)).toBe(english);
  });
});
