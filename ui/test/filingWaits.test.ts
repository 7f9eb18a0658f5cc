// No filing before the scan has ended: the finalize button with its reason and the F key over each
// phase of a scan (running, paused, stopped, completed); after a stop, the confirmation counts the
// photos the scan never reached; and the controller, which sends nothing to file while the scan
// runs, and reads the filing journal (a task in the core) without waiting on it or taking a late
// answer for a run that is no longer current.
import { describe, expect, it } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { arenaScreen } from "../src/state/arenaView";
import { pickSide } from "../src/state/duel";
import { canFinalize, confirmMessage, finalizeSplit } from "../src/state/finalize";
import { initialState } from "../src/state/initial";
import { applyKey } from "../src/state/keys";
import { recall } from "../src/state/review";
import {
  folderChosen,
  onScanGroups,
  onScanResult,
  onScanStart,
  scanCalled,
  stopPressed,
  togglePause,
} from "../src/state/scan";
import { sidePanelView } from "../src/state/sidePanel";
import type { PageState, ScanResult } from "../src/state/types";
import { en, zh } from "../src/texts";
import { BACKGROUND_COMMANDS, group, photo } from "./fixtures";

const FOUND = 12;
const REASON_ZH = "扫描中，完成后才能归档";
const REASON_EN = "Scanning — filing is possible when it ends";

const blurry = (id: number) => photo(id, { quality: { score: 5, verdict: "blurry" } });

/** Every photo found reached: 8 records in groups, 2 set aside, 2 unreadable. */
const completed: ScanResult = {
  groups: [group(0, 2), group(1, 2), group(2, 3, 1)],
  rejected: [blurry(90), blurry(91)],
  total: FOUND,
  kept: 7,
  unreadable: [
    { path: "/shoot/IMG_x.jpg", reason: "damaged JPEG data" },
    { path: "/shoot/IMG_y.jpg", reason: "damaged JPEG data" },
  ],
};

/** Stopped after 6 of the 12: 4 photos in groups, 1 set aside, 1 unreadable. */
const stopped: ScanResult = {
  groups: [group(0, 2), group(1, 2)],
  rejected: [blurry(90)],
  total: FOUND,
  kept: 4,
  unreadable: [{ path: "/shoot/IMG_x.jpg", reason: "damaged JPEG data" }],
};

/** A scan under way on the main screen, with a photo kept: only the scan holds filing back. */
function running(): PageState {
  const chosen = folderChosen(initialState(), "/shoot");
  let s = onScanStart(scanCalled(chosen, chosen.scanTag), { total: FOUND });
  s = onScanGroups(s, [group(0, 2), group(1, 2)]);
  return pickSide(s, "left");
}

const answered = (s: PageState, result: ScanResult) => onScanResult(s, s.scanTag, result);

const PHASES: [string, boolean, () => PageState][] = [
  ["running", true, running],
  ["paused", true, () => togglePause(running())],
  ["stop pressed, not answered yet", true, () => stopPressed(running())],
  ["stopped and answered with the photos it reached", false, () => answered(stopPressed(running()), stopped)],
  ["completed", false, () => answered(running(), completed)],
];

const F = { key: "f" };

describe("the finalize button and F over the phases of a scan", () => {
  it.each(PHASES)("%s: waits for the scan: %s", (_, waits, phase) => {
    const s = phase();
    expect(canFinalize(s)).toBe(!waits);
    expect(sidePanelView(s, zh).finalize).toEqual({
      label: "完成 · 归档 1 张精选",
      disabled: waits,
      reason: waits ? REASON_ZH : null,
    });
    expect(sidePanelView(s, en).finalize.reason).toBe(waits ? REASON_EN : null);

    // F says why in the hint line while it waits, and decides nothing either way.
    const pressed = applyKey(s, F);
    expect(pressed.winners).toBe(s.winners);
    expect(arenaScreen(pressed, zh).notice).toBe(waits ? REASON_ZH : null);
    expect(arenaScreen(pressed, en).notice).toBe(waits ? REASON_EN : null);
  });

  it("the word in the hint line goes with the next key, and with the scan's answer", () => {
    const pressed = applyKey(running(), F);
    expect(arenaScreen(pressed, zh).kind).toBe("duel");
    expect(applyKey(pressed, F)).toBe(pressed);
    const moved = applyKey(pressed, { key: "ArrowUp" });
    expect(arenaScreen(moved, zh).notice).toBeNull();
    expect(arenaScreen(applyKey(pressed, { key: "z" }), zh).notice).toBeNull();
    const done = answered(pressed, completed);
    expect(arenaScreen(done, zh).notice).toBeNull();
    expect(canFinalize(done)).toBe(true);
  });
});

describe("after a stopped scan the confirmation counts the photos it never reached", () => {
  it.each<[string, number, () => PageState]>([
    ["stopped", 6, () => answered(stopPressed(running()), stopped)],
    // A recalled photo was reached: it is filed like the others.
    ["stopped, a set-aside photo recalled", 6, () => recall(answered(running(), stopped), blurry(90))],
    ["completed", 0, () => answered(running(), completed)],
  ])("%s: %s not scanned", (_, notScanned, phase) => {
    const split = finalizeSplit(phase())!;
    expect(split.notScanned).toBe(notScanned);
    const zhLine = `还有 ${notScanned} 张照片没有扫描，会留在原处`;
    const enLine = `${notScanned} photos were not scanned and stay where they are`;
    if (notScanned > 0) {
      expect(confirmMessage(split, zh).split("\n")).toContain(zhLine);
      expect(confirmMessage(split, en).split("\n")).toContain(enLine);
    } else {
      expect(confirmMessage(split, zh)).not.toContain("没有扫描");
      expect(confirmMessage(split, en)).not.toContain("not scanned");
    }
  });

  it("stands before the empty line and the closing line, after the unreadable files", () => {
    const lines = confirmMessage(finalizeSplit(answered(running(), stopped))!, zh).split("\n");
    expect(lines.slice(3)).toEqual([
      "另有 1 个文件读不出来，留在原处不动",
      "还有 6 张照片没有扫描，会留在原处",
      "",
      "照片将移动到源文件夹下的三个子文件夹（同盘瞬时移动，可手动搬回）。",
    ]);
    expect(en.finalize.confirmMessage({ rejects: 0, candidates: 0, picks: 1 }, 0, 1)).toContain(
      "\n1 photo was not scanned and stays where it is\n",
    );
  });
});

interface Pending {
  command: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

/** A window bridge whose scans and journal look-ups answer when the test says; `confirms` holds
 *  the confirmations' messages (all answered OK). */
function slowCore(folders: string[]) {
  const pending: Pending[] = [];
  const calls: string[] = [];
  const confirms: string[] = [];
  const handlers = new Map<string, ((p: unknown) => void)[]>();
  const bridge: WindowBridge = {
    invoke(command, args) {
      if (!BACKGROUND_COMMANDS.has(command)) calls.push(command);
      if (command === "scan_folder" || command === "load_filing_journal" || command === "finalize") {
        return new Promise((resolve, reject) =>
          pending.push({ command, args: (args ?? {}) as Record<string, unknown>, resolve, reject }),
        );
      }
      return Promise.resolve(null);
    },
    listen(event, handler) {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () =>
        handlers.set(
          event,
          (handlers.get(event) ?? []).filter((h) => h !== handler),
        );
    },
    pickFolder: () => Promise.resolve(folders.shift() ?? null),
    confirm: (message) => {
      confirms.push(message);
      return Promise.resolve(true);
    },
    openPath: () => Promise.resolve(),
  };
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  /** The oldest unanswered call of `command`, taken off the list. */
  const take = (command: string): Pending => {
    const i = pending.findIndex((p) => p.command === command);
    expect(i, `a pending ${command}`).toBeGreaterThanOrEqual(0);
    return pending.splice(i, 1)[0]!;
  };
  return { bridge, calls, confirms, emit, take };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("the controller", () => {
  it("sends nothing to file while the scan runs; after a stop it files what was scanned", async () => {
    const core = slowCore(["/shoot"]);
    const c = createController(checkedBridge(core.bridge), { preload: () => {} });
    c.start();
    void c.chooseFolder();
    await flush();
    core.emit("scan-start", { total: FOUND });
    core.emit("scan-groups", [group(0, 2), group(1, 2)]);
    c.act((s) => pickSide(s, "left"));

    expect(c.key(F)).toBe(true);
    await c.finalizeAll(); // the button, had it been pressed
    await flush();
    expect(core.confirms).toEqual([]);
    expect(core.calls).not.toContain("finalize");
    expect(c.getState().notice).toBe("scanRunning");
    expect(c.getState().filed).toBe(false);

    c.stop();
    core.take("scan_folder").resolve(stopped);
    await flush();
    expect(c.getState().notice).toBeNull();
    c.key(F);
    await flush();
    expect(core.confirms).toHaveLength(1);
    expect(core.confirms[0]).toContain("还有 6 张照片没有扫描，会留在原处");
    const sent = core.take("finalize").args;
    const paths = (list: unknown) => (list as { path: string }[]).map((p) => p.path);
    expect(paths(sent.picks)).toEqual(["/shoot/IMG_0.jpg"]);
    expect([...paths(sent.rejects), ...paths(sent.candidates), ...paths(sent.picks)]).toHaveLength(5);
  });

  it.each<[string, string]>([
    ["another folder", "/other"],
    ["the same folder chosen again", "/shoot"],
  ])("waits on no filing journal, and drops a late one when %s runs now", async (_, second) => {
    const core = slowCore(["/shoot", second]);
    const c = createController(checkedBridge(core.bridge), { preload: () => {} });
    c.start();
    const first = c.chooseFolder();
    await flush();
    core.take("scan_folder").reject("文件夹里没有找到照片");
    // The folder choice is over although the journal has not answered.
    await first;
    expect(c.getState().screen).toBe("welcome");
    const late = core.take("load_filing_journal");

    const next = c.chooseFolder();
    await flush();
    core.take("scan_folder").reject("文件夹里没有找到照片");
    await next;
    core.take("load_filing_journal").resolve(null);
    await flush();
    late.resolve({ complete: true, photos: 4 });
    await flush();
    expect(c.getState().folder).toBe(second);
    expect(c.getState().filedPhotos).toBeNull();
  });

  it("a journal that answers late for the run on screen still offers the undo", async () => {
    const core = slowCore(["/shoot"]);
    const c = createController(checkedBridge(core.bridge), { preload: () => {} });
    c.start();
    const choice = c.chooseFolder();
    await flush();
    core.take("scan_folder").reject("文件夹里没有找到照片");
    await choice;
    expect(c.getState().filedPhotos).toBeNull();
    core.take("load_filing_journal").resolve({ complete: true, photos: 4 });
    await flush();
    expect(c.getState().filedPhotos).toBe(4);
  });
});
