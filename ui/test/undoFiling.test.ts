// Undoing a filing: the result lines, the welcome screen of a filed folder, and the controller's
// confirmation, call and fresh scan (whose decisions come from the restored state file) over a
// fake window bridge.
import { describe, expect, it } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { keepAll, keepNone, pickSide } from "../src/state/duel";
import { finalizeDoneMessage } from "../src/state/finalize";
import { onScanFailed } from "../src/state/scan";
import type { PageState, ScanResult } from "../src/state/types";
import { zh } from "../src/texts";
import { filedPhotos, filedView, folderWasFiled, undoDoneMessage, undoFailed } from "../src/state/undoFiling";
import { BACKGROUND_COMMANDS, group, mainWith, scanOf } from "./fixtures";

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("result lines", () => {
  it("tell what came back and name the files that stayed, with their reasons", () => {
    expect(undoDoneMessage({ restored: 12, kept: [] }, zh)).toBe("已撤销归档：12 个文件回到原处");
    const kept = (n: number) =>
      Array.from({ length: n }, (_, i) => ({
        path: `/shoot/3_精选/IMG_${i}.xmp`,
        reason: "评分文件在归档后被改动过",
      }));
    expect(undoDoneMessage({ restored: 3, kept: kept(1) }, zh)).toBe(
      "已撤销归档：3 个文件回到原处；留在子文件夹：IMG_0.xmp（评分文件在归档后被改动过）",
    );
    expect(undoDoneMessage({ restored: 3, kept: kept(5) }, zh)).toMatch(
      /IMG_2\.xmp（评分文件在归档后被改动过） 等 5 个$/,
    );
    expect(undoDoneMessage(null, zh)).toBe("已撤销归档：0 个文件回到原处");
  });

  it("a filing that left photos in place says how many and why", () => {
    expect(finalizeDoneMessage({ candidates: 1, picks: 2, rejects: 0, not_filed: [] }, zh)).toBe(
      "归档完成：淘汰 0 · 备选 1 · 精选 2",
    );
    expect(
      finalizeDoneMessage(
        {
          candidates: 1,
          picks: 1,
          rejects: 0,
          not_filed: [{ path: "/shoot/B.JPG", reason: "B.CR3: No space left on device (os error 28)" }],
        },
        zh,
      ),
    ).toBe(
      "归档完成：淘汰 0 · 备选 1 · 精选 1；1 张未能归档，留在原处（B.CR3: No space left on device (os error 28)）",
    );
  });

  it("read the journal summary, and offer the undo only on the welcome screen of that folder", () => {
    expect(filedPhotos(null)).toBeNull();
    expect(filedPhotos({ complete: true, photos: 41 })).toBe(41);
    const welcome: PageState = onScanFailed({ ...mainWith([2]), scanLive: true }, 0, "文件夹里没有找到照片");
    expect(folderWasFiled(welcome, 0, "/shoot", 41).filedPhotos).toBe(41);
    expect(filedView(folderWasFiled(welcome, 0, "/shoot", 41), zh)).toEqual({
      line: "这个文件夹已经归档：41 张照片在三个子文件夹里。",
      button: "撤销归档",
    });
    expect(filedView(welcome, zh)).toBeNull();
    expect(folderWasFiled(welcome, 0, "/other", 41)).toBe(welcome);
    // An answer asked for by an earlier run of the same folder.
    expect(folderWasFiled({ ...welcome, scanTag: 1 }, 0, "/shoot", 41).filedPhotos).toBeNull();
    expect(folderWasFiled(mainWith([2]), 0, "/shoot", 41).filedPhotos).toBeNull();
  });

  it("put a failure where the button was", () => {
    const main = {
      ...mainWith([2]),
      canUndoFiling: true,
      finalizeMessage: "归档完成：淘汰 0 · 备选 1 · 精选 1",
    };
    const failed = undoFailed(main, "/shoot", "这个文件夹没有可以撤销的归档", zh);
    expect(failed.finalizeMessage).toBe("撤销失败：这个文件夹没有可以撤销的归档");
    expect(failed.canUndoFiling).toBe(false);
    const welcome = { ...mainWith([]), screen: "welcome" as const, filedPhotos: 3 };
    expect(undoFailed(welcome, "/shoot", "x", zh)).toMatchObject({
      errorText: "撤销失败：x",
      filedPhotos: null,
    });
  });
});

/** A window bridge whose core files, undoes and scans on request; `state` is the state file. */
function coreBridge(confirmAnswers: boolean[], result: ScanResult | null) {
  const calls: string[] = [];
  const confirms: string[] = [];
  const saves: string[] = [];
  let stateFile: string | null = null;
  const bridge: WindowBridge = {
    invoke(command, args) {
      const a = (args ?? {}) as Record<string, unknown>;
      if (!BACKGROUND_COMMANDS.has(command)) calls.push(command);
      switch (command) {
        case "finalize":
          return Promise.resolve({ candidates: 3, filed_picks: [], not_filed: [], picks: 1, rejects: 0 });
        case "undo_finalize":
          stateFile = '{"picks":["IMG_1.jpg"],"decided":["IMG_0.jpg","IMG_1.jpg"],"recalled":[]}';
          return Promise.resolve({ restored: 9, kept: [] });
        case "load_session":
          return Promise.resolve(stateFile);
        case "save_session":
          stateFile = String(a.data);
          saves.push(stateFile);
          return Promise.resolve(null);
        case "scan_folder":
          return result ? Promise.resolve(result) : Promise.reject("文件夹里没有找到照片");
        case "load_filing_journal":
          return Promise.resolve({ complete: true, photos: 4 });
        default:
          return Promise.resolve(null);
      }
    },
    listen: () => () => {},
    pickFolder: () => Promise.resolve("/shoot"),
    confirm: (_message, title) => {
      confirms.push(title);
      return Promise.resolve(confirmAnswers.shift() ?? false);
    },
    openPath: () => Promise.resolve(),
  };
  return { bridge, calls, confirms, saved: () => saves };
}

describe("undoing through the controller", () => {
  it("after a filing: confirm, undo, scan again, and find the decisions from the restored state file", async () => {
    let s = mainWith([2, 2]);
    s = pickSide(s, "right"); // group 0 keeps photo 1
    s = keepNone(s); // group 1 keeps nothing
    const f = coreBridge([true, true], scanOf([group(0, 2), group(1, 2)]));
    const c = createController(checkedBridge(f.bridge), { preload: () => {}, initial: s });
    await c.finalizeAll();
    expect(c.getState().canUndoFiling).toBe(true);
    expect(c.getState().finalizeMessage).toBe("归档完成：淘汰 0 · 备选 3 · 精选 1");

    await c.undoFiling();
    expect(f.confirms).toEqual(["确认归档", "撤销归档"]);
    expect(f.calls.slice(0, 4)).toEqual(["finalize", "undo_finalize", "load_session", "scan_folder"]);
    // Filing itself saved nothing; the fresh scan's restored decisions are saved as they were.
    expect(f.saved()).toEqual(['{"picks":["IMG_1.jpg"],"decided":["IMG_0.jpg","IMG_1.jpg"],"recalled":[]}']);
    const after = c.getState();
    expect(after.screen).toBe("main");
    expect(after.finalizeMessage).toBe("已撤销归档：9 个文件回到原处");
    expect(after.canUndoFiling).toBe(false);
    // Group 0 comes back decided from the state file; group 1 was not in it.
    expect(after.winners.get(0)).toEqual([1]);
    expect(after.winners.has(1)).toBe(false);
  });

  it("cancelling the confirmation sends nothing", async () => {
    const f = coreBridge([false], null);
    const c = createController(checkedBridge(f.bridge), {
      preload: () => {},
      initial: { ...keepAll(mainWith([2])), canUndoFiling: true },
    });
    await c.undoFiling();
    expect(f.calls).toEqual([]);
    expect(c.getState().canUndoFiling).toBe(true);
  });

  it("a folder without photos that was filed offers the undo on the welcome screen", async () => {
    const f = coreBridge([true], null);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    await c.chooseFolder();
    await flush();
    expect(c.getState().screen).toBe("welcome");
    expect(c.getState().filedPhotos).toBe(4);
    expect(f.calls).toEqual(["load_session", "scan_folder", "load_filing_journal"]);

    await c.undoFiling();
    expect(f.calls.slice(3)).toEqual(["undo_finalize", "load_session", "scan_folder", "load_filing_journal"]);
    expect(c.getState().filedPhotos).toBe(4); // this fake core still finds no photo and a journal
  });
});
