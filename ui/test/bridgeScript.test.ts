// The script that the window runs before the page (src/bridgeScript.js), run here in a stand-in
// window whose message handler the test answers: the JSON texts it posts, how answers and errors
// come back, and how event batches reach listeners (kept until the first listener, in order,
// dropped once a name has been heard, exact unlisten, a throwing handler does not stop others).
import { describe, expect, it } from "vitest";
import script from "../src/bridgeScript.js?raw";
import type { WindowBridge as Bridge } from "../src/bridge";

interface StandIn {
  bridge: Bridge;
  deliver: (batch: [string, unknown][]) => boolean;
  posted: string[];
  reported: unknown[];
  window: Record<string, unknown>;
}

/** Runs the script in a window of its own; `reply` answers each posted text. */
function install(reply: ((text: string) => Promise<string>) | null): StandIn {
  const posted: string[] = [];
  const reported: unknown[] = [];
  const win: Record<string, unknown> = {};
  if (reply) {
    win.webkit = {
      messageHandlers: {
        quenvo: {
          postMessage: (text: string) => {
            posted.push(text);
            return reply(text);
          },
        },
      },
    };
  }
  const run = () => new Function("window", "reportError", script)(win, (e: unknown) => reported.push(e));
  run();
  return {
    bridge: win.__quenvo as Bridge,
    deliver: win.__quenvoDeliver as StandIn["deliver"],
    posted,
    reported,
    window: Object.assign(win, { run }),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const failure = (p: Promise<unknown>) =>
  p.then(
    () => "resolved",
    (e: unknown) => e,
  );

describe("calls", () => {
  it.each<[string, (b: Bridge) => Promise<unknown>, string]>([
    [
      "invoke with arguments",
      (b) => b.invoke("scan_folder", { folder: "/照片" }),
      '{"kind":"invoke","command":"scan_folder","args":{"folder":"/照片"}}',
    ],
    [
      "invoke without arguments",
      (b) => b.invoke("cancel_scan"),
      '{"kind":"invoke","command":"cancel_scan","args":{}}',
    ],
    [
      "the folder chooser",
      (b) => b.pickFolder("选择照片文件夹"),
      '{"kind":"pickFolder","title":"选择照片文件夹"}',
    ],
    [
      "the confirmation",
      (b) => b.confirm("a\nb", "确认归档"),
      '{"kind":"confirm","message":"a\\nb","title":"确认归档"}',
    ],
    ["the file manager", (b) => b.openPath("/shoot"), '{"kind":"openPath","path":"/shoot"}'],
  ])("%s posts one JSON text", async (_, call, text) => {
    const w = install(() => Promise.resolve('{"ok":null}'));
    await call(w.bridge);
    expect(w.posted).toEqual([text]);
  });

  it("answers the result, and rejects with the core's error text itself", async () => {
    const w = install((text) =>
      Promise.resolve(text.includes("scan_folder") ? '{"err":"文件夹里没有找到照片"}' : '{"ok":{"n":1}}'),
    );
    await expect(w.bridge.invoke("load_session", {})).resolves.toEqual({ n: 1 });
    expect(await failure(w.bridge.invoke("scan_folder", {}))).toBe("文件夹里没有找到照片");
    // openPath answers nothing whatever the window replied.
    await expect(w.bridge.openPath("/shoot")).resolves.toBeUndefined();
  });

  it("turns a failed post into its message, and a missing handler into a text", async () => {
    const w = install(() => Promise.reject(new Error("the web view went away")));
    expect(await failure(w.bridge.invoke("pause_scan", { paused: true }))).toBe("the web view went away");
    expect(await failure(install(null).bridge.invoke("pause_scan"))).toBe(
      "the window bridge is not available",
    );
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(typeof (await failure(w.bridge.invoke("save_session", circular)))).toBe("string");
  });

  it("is installed once and cannot be replaced", () => {
    const w = install(() => Promise.resolve('{"ok":null}'));
    const first = w.bridge;
    (w.window.run as () => void)();
    expect(w.window.__quenvo).toBe(first);
    expect(Object.isFrozen(first)).toBe(true);
  });
});

describe("events", () => {
  it("keeps events until the first listener of their name, then hands them over in order", async () => {
    const w = install(null);
    w.deliver([
      ["scan-start", { total: 2 }],
      ["scan-progress", { done: 1 }],
      ["scan-progress", { done: 2 }],
    ]);
    const seen: unknown[] = [];
    w.bridge.listen("scan-progress", (p) => seen.push(p));
    expect(seen).toEqual([]); // handed over once listen has returned
    await settle();
    // Each batch is a script evaluation of its own.
    w.deliver([["scan-progress", { done: 3 }]]);
    expect(seen).toEqual([{ done: 1 }, { done: 2 }, { done: 3 }]);
    const starts: unknown[] = [];
    w.bridge.listen("scan-start", (p) => starts.push(p));
    await settle();
    expect(starts).toEqual([{ total: 2 }]);
  });

  it("drops events of a name that has been heard while nobody listens", async () => {
    const w = install(null);
    const first: unknown[] = [];
    const stop = w.bridge.listen("scan-groups", (p) => first.push(p));
    w.deliver([["scan-groups", 1]]);
    stop();
    w.deliver([["scan-groups", 2]]);
    const second: unknown[] = [];
    w.bridge.listen("scan-groups", (p) => second.push(p));
    await settle();
    w.deliver([["scan-groups", 3]]);
    expect([first, second]).toEqual([[1], [3]]);
  });

  it("removes exactly the listener that unlisten belongs to", () => {
    const w = install(null);
    const seen: string[] = [];
    const handler = (p: unknown) => seen.push(String(p));
    const stopFirst = w.bridge.listen("e", handler);
    w.bridge.listen("e", handler);
    w.deliver([["e", "a"]]);
    stopFirst();
    w.deliver([["e", "b"]]);
    expect(seen).toEqual(["a", "a", "b"]);
  });

  it("reports a handler that throws and still runs the others", () => {
    const w = install(null);
    const seen: unknown[] = [];
    const boom = new Error("handler failed");
    w.bridge.listen("e", () => {
      throw boom;
    });
    w.bridge.listen("e", (p) => seen.push(p));
    expect(
      w.deliver([
        ["e", 1],
        ["e", 2],
      ]),
    ).toBe(true);
    expect(seen).toEqual([1, 2]);
    expect(w.reported).toEqual([boom, boom]);
  });
});
