// Exporting the picks: which photos go (before filing from where they are, after filing from
// where finalize put them), the button's place, the progress and result lines, and the
// controller's folder chooser and call over a fake window bridge.
import { describe, expect, it } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { keepAll, keepNone, pickSide } from "../src/state/duel";
import {
  exportDone,
  exportFailed,
  exportStarted,
  exportView,
  filedPicksOf,
  onExportProgress,
  photosToExport,
  withFiledPicks,
} from "../src/state/exportPicks";
import { folderChosen } from "../src/state/scan";
import { en, zh } from "../src/texts";
import { mainWith } from "./fixtures";

/** Two groups: the first keeps its right photo (IMG_1), the second keeps both (IMG_10, IMG_11). */
function decided() {
  let s = mainWith([2, 2], { folder: "/shoot" });
  s = pickSide(s, "right");
  s = keepAll(s);
  return s;
}

describe("the photos an export copies", () => {
  it("are the kept photos where they are, before filing", () => {
    expect(photosToExport(decided()).map((p) => p.path)).toEqual([
      "/shoot/IMG_1.jpg",
      "/shoot/IMG_10.jpg",
      "/shoot/IMG_11.jpg",
    ]);
    expect(photosToExport(keepNone(keepNone(mainWith([2, 2]))))).toEqual([]);
  });

  it("are the picks where finalize put them, once filed", () => {
    const answer = {
      candidates: 1,
      filed_picks: [
        { path: "/shoot/3_精选/IMG_1.jpg", raw_path: "/shoot/3_精选/IMG_1.CR3" },
        { path: "/shoot/3_精选/IMG_2_1.jpg", raw_path: null },
        { path: 7 },
        null,
      ],
      not_filed: [],
      picks: 3,
      rejects: 0,
    };
    const s = { ...withFiledPicks(decided(), 0, answer), filed: true };
    expect(photosToExport(s)).toEqual([
      { path: "/shoot/3_精选/IMG_1.jpg", raw_path: "/shoot/3_精选/IMG_1.CR3" },
      { path: "/shoot/3_精选/IMG_2_1.jpg", raw_path: null },
    ]);
    // An older core answers no list: nothing is offered rather than paths that are gone.
    expect(filedPicksOf({ candidates: 1, picks: 3 })).toEqual([]);
    expect(exportView({ ...decided(), filed: true }, zh).button).toBeNull();
  });
});

describe("the button and its lines", () => {
  it("stands under the finalize button, then beside the filing's result", () => {
    const s = decided();
    expect(exportView(s, zh)).toEqual({
      button: { label: "导出精选…", disabled: false },
      besideResult: false,
      line: "",
    });
    expect(exportView({ ...s, finalizeMessage: "归档完成" }, en).besideResult).toBe(true);
    expect(exportView({ ...s, filing: true }, zh).button).toBeNull();
  });

  it.each([
    [zh, (s: ReturnType<typeof decided>) => exportStarted(s, 0, 12), "正在导出精选… 0/12", true],
    [
      en,
      (s: ReturnType<typeof decided>) => onExportProgress(exportStarted(s, 0, 12), { done: 5, total: 12 }),
      "Exporting picks… 5/12",
      true,
    ],
    [
      zh,
      // Out of order or out of range, the line never goes back and never passes the total.
      (s: ReturnType<typeof decided>) =>
        onExportProgress(
          onExportProgress(onExportProgress(exportStarted(s, 0, 12), { done: 7 }), { done: 3 }),
          { done: 99 },
        ),
      "正在导出精选… 12/12",
      true,
    ],
    [
      zh,
      (s: ReturnType<typeof decided>) => exportDone(s, 0, 3, "/media/card"),
      "已导出 3 张精选到 /media/card",
      false,
    ],
    [
      en,
      (s: ReturnType<typeof decided>) => exportDone(s, 0, 1, "/media/card"),
      "Exported 1 photo to /media/card",
      false,
    ],
    [
      zh,
      (s: ReturnType<typeof decided>) => exportFailed(s, 0, "No space left on device (os error 28)"),
      "导出失败：No space left on device (os error 28)",
      false,
    ],
    [
      en,
      (s: ReturnType<typeof decided>) =>
        exportFailed(s, 0, "Only photo files can be exported: /shoot/notes.txt"),
      "Export failed: Only photo files can be exported: /shoot/notes.txt",
      false,
    ],
  ])("%#: the line reads as the export stands", (texts, step, line, disabled) => {
    const v = exportView(step(decided()), texts);
    expect(v.line).toBe(line);
    expect(v.button?.disabled).toBe(disabled);
  });

  it("of an earlier run read as nothing", () => {
    const s = exportDone(decided(), 0, 3, "/media/card");
    expect(exportView(s, zh).line).not.toBe("");
    expect(exportView(folderChosen(s, "/other"), zh).line).toBe("");
    // An answer for a run the user has left changes nothing.
    expect(exportDone(folderChosen(decided(), "/other"), 0, 3, "/x")).toEqual(
      folderChosen(decided(), "/other"),
    );
  });
});

function exportBridge(dest: string | null, answer: () => Promise<unknown>) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const bridge: WindowBridge = {
    invoke(command, args) {
      calls.push({ command, args: (args ?? {}) as Record<string, unknown> });
      if (command === "export_winners") return answer();
      if (command === "finalize")
        return Promise.resolve({
          candidates: 1,
          filed_picks: [{ path: "/shoot/3_精选/IMG_1.jpg", raw_path: null }],
          not_filed: [],
          picks: 3,
          rejects: 0,
        });
      return Promise.resolve(null);
    },
    listen: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    pickFolder: () => Promise.resolve(dest),
    confirm: () => Promise.resolve(true),
    openPath: () => Promise.resolve(),
  };
  const sent = () => calls.filter((c) => c.command === "export_winners").map((c) => c.args);
  const emit = (event: string, payload: unknown) => handlers.get(event)?.(payload);
  return { bridge, sent, emit };
}

describe("exporting through the controller", () => {
  it("chooses a folder, shows the progress line while copying, then the count", async () => {
    let finish: (v: unknown) => void = () => {};
    const f = exportBridge("/media/card", () => new Promise((r) => (finish = r)));
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: decided() });
    c.start();
    const running = c.exportPicks();
    await new Promise((r) => setTimeout(r, 0));
    expect(exportView(c.getState(), zh).line).toBe("正在导出精选… 0/3");
    f.emit("export-progress", { done: 2, total: 3 });
    expect(exportView(c.getState(), zh).line).toBe("正在导出精选… 2/3");
    await c.exportPicks(); // a second click while copying sends nothing
    finish(3);
    await running;
    expect(f.sent()).toEqual([
      {
        dest: "/media/card",
        photos: [
          { path: "/shoot/IMG_1.jpg", raw_path: null },
          { path: "/shoot/IMG_10.jpg", raw_path: null },
          { path: "/shoot/IMG_11.jpg", raw_path: null },
        ],
      },
    ]);
    expect(exportView(c.getState(), zh).line).toBe("已导出 3 张精选到 /media/card");
  });

  it("after filing copies the picks from their new paths", async () => {
    const f = exportBridge("/media/card", () => Promise.resolve(1));
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: decided() });
    await c.finalizeAll();
    await c.exportPicks();
    expect(f.sent()[0]?.photos).toEqual([{ path: "/shoot/3_精选/IMG_1.jpg", raw_path: null }]);
  });

  it("does nothing when the chooser is cancelled, and shows the core's error text", async () => {
    const cancelled = exportBridge(null, () => Promise.resolve(3));
    const c1 = createController(checkedBridge(cancelled.bridge), { preload: () => {}, initial: decided() });
    await c1.exportPicks();
    expect(cancelled.sent()).toEqual([]);
    expect(exportView(c1.getState(), zh).line).toBe("");

    const failing = exportBridge("/media/card", () => Promise.reject("Permission denied (os error 13)"));
    const c2 = createController(checkedBridge(failing.bridge), { preload: () => {}, initial: decided() });
    await c2.exportPicks();
    expect(exportView(c2.getState(), zh).line).toBe("导出失败：Permission denied (os error 13)");
  });
});
