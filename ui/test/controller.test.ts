// The controller over a fake window bridge: which commands reach the core, in which order, that
// each scan is named by its id in pause, resume and stop, and that an older scan's answer never
// reaches a newer folder's state.
import { afterEach, describe, expect, it, vi } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { keepAll, keepNone, pickSide, selectGroup } from "../src/state/duel";
import { recall, showMain, showReview } from "../src/state/review";
import type { ScanResult } from "../src/state/types";
import { sidePanelView } from "../src/state/sidePanel";
import { zh } from "../src/texts";
import { BACKGROUND_COMMANDS, group, scanOf } from "./fixtures";

interface Deferred {
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

function fakeBridge(folders: (string | null)[], answers: Record<string, unknown> = {}) {
  const calls: string[] = [];
  const scans: Deferred[] = [];
  const handlers = new Map<string, ((p: unknown) => void)[]>();
  const bridge: WindowBridge = {
    invoke(command, args) {
      // The read-only look-ups of shooting information and faces are checked on their own.
      if (!BACKGROUND_COMMANDS.has(command))
        calls.push(args && Object.keys(args).length ? `${command} ${JSON.stringify(args)}` : command);
      if (command === "scan_folder") {
        return new Promise((resolve, reject) => scans.push({ resolve, reject }));
      }
      return Promise.resolve(answers[command] ?? null);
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
    confirm: () => Promise.resolve(false),
    openPath: () => Promise.resolve(),
  };
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  return { bridge, calls, scans, emit };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => vi.useRealTimers());

describe("controller", () => {
  it("a cancelled folder choice changes nothing and calls nothing", async () => {
    const f = fakeBridge([null]);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    const before = c.getState();
    await c.chooseFolder();
    expect(c.getState()).toBe(before);
    expect(f.calls).toEqual([]);
  });

  it("pause sends the new value; stop sends resume before cancel and resets the button, all to the scan's id", async () => {
    const f = fakeBridge(["/shoot"]);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    void c.chooseFolder();
    await flush();
    c.togglePause();
    expect(c.getState().paused).toBe(true);
    c.stop();
    expect(c.getState().paused).toBe(false);
    expect(f.calls).toEqual([
      'load_session {"folder":"/shoot"}',
      'scan_folder {"folder":"/shoot","scan":1}',
      'pause_scan {"paused":true,"scan":1}',
      'pause_scan {"paused":false,"scan":1}',
      'cancel_scan {"scan":1}',
    ]);
  });

  it("the first batch while paused resumes the scan as the main screen takes over", async () => {
    const f = fakeBridge(["/shoot"]);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    void c.chooseFolder();
    await flush();
    f.emit("scan-start", { total: 40 });
    c.togglePause();
    f.emit("scan-groups", [group(0, 3)]);
    expect(c.getState().screen).toBe("main");
    expect(f.calls.slice(-1)).toEqual(['pause_scan {"paused":false,"scan":1}']);
    // A later batch sends nothing more.
    f.emit("scan-groups", [group(1, 2)]);
    expect(f.calls.filter((x) => x.startsWith("pause_scan"))).toHaveLength(2);
  });

  it("a new folder cancels the running scan by its id and starts its own at once", async () => {
    const f = fakeBridge(["/first", "/second"]);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    const firstRun = c.chooseFolder();
    await flush();
    f.emit("scan-start", { total: 50 });
    f.emit("scan-groups", [group(0, 2), group(1, 2)]);
    c.act((s) => pickSide(s, "left"));
    expect(c.getState().winners.get(0)).toEqual([0]);

    c.backToWelcome();
    // The old scan goes on: its events reach a page that no longer listens for it.
    f.emit("scan-groups", [group(2, 2)]);
    expect(c.getState().scan).toBeNull();

    const secondRun = c.chooseFolder();
    await flush();
    const saved = JSON.stringify({
      picks: ["/shoot/IMG_0.jpg"],
      decided: ["/shoot/IMG_0.jpg", "/shoot/IMG_1.jpg"],
      recalled: [],
    });
    // One cancel, named by the old scan's id, and the new scan without waiting for the old answer.
    expect(f.calls.slice(1)).toEqual([
      'scan_folder {"folder":"/first","scan":1}',
      `save_session ${JSON.stringify({ folder: "/first", data: saved })}`,
      'load_session {"folder":"/second"}',
      'cancel_scan {"scan":1}',
      'scan_folder {"folder":"/second","scan":3}',
    ]);
    expect(f.scans).toHaveLength(2);
    expect(c.getState()).toMatchObject({ screen: "scanning", folder: "/second", scan: null });

    // Pause and resume go to the new scan only.
    c.togglePause();
    c.togglePause();
    expect(f.calls.slice(-2)).toEqual([
      'pause_scan {"paused":true,"scan":3}',
      'pause_scan {"paused":false,"scan":3}',
    ]);

    // The old scan's late answer, and a late failure of it, change nothing for the new folder.
    f.scans[0]!.resolve(scanOf([group(0, 2), group(1, 2), group(2, 2), group(3, 2)]));
    await firstRun;
    await flush();
    const s = c.getState();
    expect(s).toMatchObject({ screen: "scanning", folder: "/second", scan: null, errorText: "" });
    expect(s.winners.size).toBe(0);

    // The new scan's own events and answer count.
    f.emit("scan-start", { total: 3 });
    f.emit("scan-progress", { done: 1, total: 3, thumb: "/new.jpg", file: "new.jpg", verdict: "ok" });
    const result: ScanResult = scanOf([group(8, 3)]);
    f.scans[1]!.resolve(result);
    await secondRun;
    expect(c.getState()).toMatchObject({ screen: "main", folder: "/second", scan: result });
    expect(c.getState().recentThumbs.map((e) => e.file)).toEqual(["new.jpg"]);
    expect(f.calls.filter((x) => x.startsWith("cancel_scan"))).toHaveLength(1);
  });

  it("an old scan that fails after the new one started is not shown, and the new one is not cancelled", async () => {
    const f = fakeBridge(["/first", "/second", "/third"]);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    void c.chooseFolder();
    await flush();
    const second = c.chooseFolder();
    await flush();
    f.scans[0]!.reject("文件夹里没有找到照片");
    await flush();
    expect(c.getState()).toMatchObject({ screen: "scanning", errorText: "", folder: "/second" });
    f.scans[1]!.reject("文件夹里没有找到照片");
    await second;
    expect(c.getState()).toMatchObject({ screen: "welcome", errorText: "文件夹里没有找到照片" });
    // Both scans have answered: the next folder's scan starts with no cancel at all.
    void c.chooseFolder();
    await flush();
    expect(f.calls.filter((x) => x.startsWith("cancel_scan"))).toEqual(['cancel_scan {"scan":1}']);
    expect(
      f.calls.filter((x) => x.startsWith("scan_folder")).map((x) => JSON.parse(x.slice(12)).scan),
    ).toEqual([1, 2, 3]);
  });

  it("preloads the next challenger while the current pair shows, and the next group's pair at the last duel", async () => {
    const f = fakeBridge(["/shoot"]);
    const loaded: string[] = [];
    const c = createController(checkedBridge(f.bridge), { preload: (url) => loaded.push(url) });
    c.start();
    void c.chooseFolder();
    await flush();
    f.emit("scan-groups", [group(0, 3), group(1, 2)]);
    expect(loaded).toEqual(["asset://localhost/%2Fcache%2Fthumbs%2Fp2.jpg"]);
    c.key({ key: "ArrowRight" });
    expect(loaded.slice(1)).toEqual([
      "asset://localhost/%2Fcache%2Fthumbs%2Fp10.jpg",
      "asset://localhost/%2Fcache%2Fthumbs%2Fp11.jpg",
    ]);
  });

  it("restores the state file's decisions and saves after each change of them, not on progress", async () => {
    const state = JSON.stringify({
      picks: ["IMG_1.jpg"],
      decided: ["IMG_0.jpg", "IMG_1.jpg"],
      recalled: ["IMG_90.jpg"],
    });
    const f = fakeBridge(["/shoot"], { load_session: state });
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    const run = c.chooseFolder();
    await flush();
    expect(f.calls.slice(0, 2)).toEqual([
      'load_session {"folder":"/shoot"}',
      'scan_folder {"folder":"/shoot","scan":1}',
    ]);
    f.emit("scan-start", { total: 5 });
    f.emit("scan-groups", [group(0, 2), group(1, 2)]);
    expect(c.getState().winners.get(0)).toEqual([1]);
    const saves = () => f.calls.filter((x) => x.startsWith("save_session"));
    expect(saves()).toHaveLength(1);
    f.emit("scan-progress", { done: 5, total: 5, thumb: "/t.jpg", file: "t.jpg", verdict: "ok" });
    expect(saves()).toHaveLength(1);

    const blurry = { ...group(9, 1).photos[0]!, id: 90, path: "/shoot/IMG_90.jpg" };
    f.scans[0]!.resolve(scanOf([group(0, 2), group(1, 2)], [blurry]));
    await run;
    expect(c.getState().recalled.map((p) => p.id)).toEqual([90]);

    // A recall on the review screen is saved on the way back to the main screen.
    c.act((s) => keepAll(selectGroup(s, 1)));
    const n = saves().length;
    c.act(showReview);
    c.act((s) => recall(s, s.recalled[0]!));
    expect(saves()).toHaveLength(n);
    c.act(showMain);
    expect(saves()).toHaveLength(n + 1);
    expect(JSON.parse(JSON.parse(saves()[n]!.slice("save_session ".length)).data)).toEqual({
      picks: ["IMG_1.jpg", "IMG_10.jpg", "IMG_11.jpg"],
      decided: ["IMG_0.jpg", "IMG_1.jpg", "IMG_10.jpg", "IMG_11.jpg"],
      recalled: ["IMG_90.jpg"],
    });
  });

  it("a failed save shows its line, and the next change writes everything again and clears it", async () => {
    const written: string[] = [];
    let failures = 1;
    const f = fakeBridge(["/shoot"]);
    const invoke = f.bridge.invoke;
    f.bridge.invoke = (command, args) => {
      if (command !== "save_session") return invoke(command, args);
      if (failures-- > 0) return Promise.reject("No space left on device (os error 28)");
      written.push((args as { data: string }).data);
      return Promise.resolve(null);
    };
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    const run = c.chooseFolder();
    await flush();
    f.scans[0]!.resolve(scanOf([group(0, 2), group(1, 2)]));
    await run;
    const panel = () => sidePanelView(c.getState(), zh).saveError;

    c.act((s) => pickSide(s, "left"));
    await flush();
    expect(panel()).toBe("⚠ 选片决定没能保存：No space left on device (os error 28)");
    expect(written).toEqual([]);

    c.act((s) => keepNone(selectGroup(s, 1)));
    await flush();
    expect(panel()).toBeNull();
    // The retry holds the decision whose own save failed.
    expect(written).toEqual([
      '{"picks":["IMG_0.jpg"],"decided":["IMG_0.jpg","IMG_1.jpg","IMG_10.jpg","IMG_11.jpg"],"recalled":[]}',
    ]);
  });

  it("says when the decisions could not be saved, until the latest save is written", async () => {
    const answers: Deferred[] = [];
    const f = fakeBridge(["/shoot"]);
    const invoke = f.bridge.invoke;
    f.bridge.invoke = (command, args) =>
      command === "save_session"
        ? new Promise((resolve, reject) => answers.push({ resolve, reject }))
        : invoke(command, args);
    const c = createController(checkedBridge(f.bridge), { preload: () => {} });
    c.start();
    const run = c.chooseFolder();
    await flush();
    f.emit("scan-start", { total: 4 });
    f.emit("scan-groups", [group(0, 2), group(1, 2)]);
    f.scans[0]!.resolve(scanOf([group(0, 2), group(1, 2)]));
    await run;
    const panel = () => sidePanelView(c.getState(), zh).saveError;

    c.act((s) => pickSide(s, "left"));
    answers[0]!.reject("Permission denied (os error 13)");
    await flush();
    expect(panel()).toBe("⚠ 选片决定没能保存：Permission denied (os error 13)");

    // Two saves on their way: the earlier one's late answer says nothing about the decisions now.
    c.act((s) => keepAll(selectGroup(s, 1)));
    c.act((s) => selectGroup(s, 0));
    c.act(keepAll);
    expect(answers).toHaveLength(3);
    answers[2]!.resolve(null);
    await flush();
    expect(panel()).toBeNull();
    answers[1]!.reject("No space left on device (os error 28)");
    await flush();
    expect(panel()).toBeNull();
  });
});
