// The marked bridge: the window benchmark's marks at a chosen folder, a scan's call and answer and
// each batch of groups, while every call, answer, rejection and event passes unchanged.
import { afterEach, describe, expect, it } from "vitest";
import type { Bridge, WindowBridge } from "../src/bridge";
import { MARK, markedBridge } from "../src/marks";

function fakeBridge(scan: Promise<unknown>, folder: string | null) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const calls: [string, object | undefined][] = [];
  const window: WindowBridge = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return command === "scan_folder" ? scan : Promise.resolve(`answer to ${command}`);
    },
    listen: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    pickFolder: () => Promise.resolve(folder),
    confirm: () => Promise.resolve(true),
    openPath: () => Promise.resolve(),
  };
  // Marks pass answers on unread, whatever they are; reading them is checkedBridge's work
  // (test/commands.test.ts), so this fake stands for the page's bridge as it is.
  const bridge = window as unknown as Bridge;
  return { bridge, handlers, calls };
}

const marks = (name: string) => performance.getEntriesByName(name, "mark");

afterEach(() => performance.clearMarks());

describe("the marked bridge", () => {
  it("marks a chosen folder, a scan's call and answer; answers pass unchanged", async () => {
    const { bridge, calls } = fakeBridge(Promise.resolve({ total: 3 }), "/photos");
    const marked = markedBridge(bridge);
    await expect(marked.pickFolder("title")).resolves.toBe("/photos");
    await expect(marked.invoke("load_session", { folder: "/photos" })).resolves.toBe(
      "answer to load_session",
    );
    expect(marks(MARK.scanCalled)).toHaveLength(0);
    await expect(marked.invoke("scan_folder", { folder: "/photos" })).resolves.toEqual({ total: 3 });
    expect(calls).toEqual([
      ["load_session", { folder: "/photos" }],
      ["scan_folder", { folder: "/photos" }],
    ]);
    expect(marks(MARK.folderChosen)).toHaveLength(1);
    expect(marks(MARK.scanCalled)).toHaveLength(1);
    expect(marks(MARK.scanAnswered)).toHaveLength(1);
  });

  it("passes a failed scan's error text and a cancelled choice unchanged", async () => {
    const { bridge } = fakeBridge(Promise.reject("文件夹里没有找到照片"), null);
    const marked = markedBridge(bridge);
    await expect(marked.pickFolder("title")).resolves.toBeNull();
    await expect(marked.invoke("scan_folder", { folder: "/empty" })).rejects.toBe("文件夹里没有找到照片");
    expect(marks(MARK.folderChosen)).toHaveLength(0);
    expect(marks(MARK.scanAnswered)).toHaveLength(1);
  });

  it("marks each non-empty batch of groups and hands every event to its listener", () => {
    const { bridge, handlers } = fakeBridge(new Promise(() => {}), null);
    const seen: unknown[] = [];
    const off = markedBridge(bridge).listen("scan-groups", (p) => seen.push(p));
    markedBridge(bridge).listen("scan-progress", (p) => seen.push(p));
    handlers.get("scan-groups")!([{ id: 0 }, { id: 1 }]);
    handlers.get("scan-groups")!([]);
    handlers.get("scan-progress")!({ done: 1 });
    expect(seen).toEqual([[{ id: 0 }, { id: 1 }], [], { done: 1 }]);
    expect(marks(MARK.scanGroups).map((m) => (m as PerformanceMark).detail)).toEqual([2]);
    off();
    expect(handlers.has("scan-groups")).toBe(false);
  });
});
