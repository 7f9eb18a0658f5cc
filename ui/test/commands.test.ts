// The page's map of commands (src/commands.ts) against the core's command list, which quenvo-cli
// writes with --commands-json (CTest hands the test its path): the same commands in the same
// order, each with the same arguments of the same types, optional on both sides or on neither.
// Then the bridge over that map: calls the compiler refuses, answers read where they enter the
// page, and a wrong answer that becomes one clear error instead of a crash in the page.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { env } from "node:process";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { checkedBridge, type Bridge, type WindowBridge } from "../src/bridge";
import { COMMANDS, type CommandName } from "../src/commands";
import { createController } from "../src/controller";
import type { ScanResult } from "../src/state/types";
import { group, photo, scanOf } from "./fixtures";

/** quenvo-cli as CTest names it, else the one `make` builds beside the sources. */
function cliProgram(): string | null {
  const named = env.QUENVO_CLI;
  if (named) return named;
  const built = fileURLToPath(new URL("../../build/quenvo-cli", import.meta.url));
  return existsSync(built) ? built : null;
}

interface ListedCommand {
  name: string;
  arguments: { key: string; type: string; optional: boolean }[];
}

/** The page's map in the form of the core's list. */
function pageList(): ListedCommand[] {
  return Object.entries(COMMANDS).map(([name, command]) => ({
    name,
    arguments: Object.entries(command.args as Record<string, string>).map(([key, type]) => ({
      key,
      type: type.replace(/\?$/, ""),
      optional: type.endsWith("?"),
    })),
  }));
}

describe("the command contract", () => {
  const cli = cliProgram();

  it.skipIf(cli === null && !env.CI)("names the same commands and arguments as the core", () => {
    expect(cli, "QUENVO_CLI names no program and build/quenvo-cli is missing").not.toBeNull();
    const core = JSON.parse(execFileSync(cli!, ["--commands-json"], { encoding: "utf8" })) as ListedCommand[];
    const listed = core.map(({ name, arguments: args }) => ({
      name,
      arguments: args.map(({ key, type, optional }) => ({ key, type, optional })),
    }));
    expect(pageList()).toEqual(listed);
  });
});

/** A window bridge whose every command answers `answers[command]`, or rejects with `errors[command]`. */
function windowWith(
  answers: Partial<Record<CommandName, unknown>>,
  errors: Partial<Record<CommandName, string>> = {},
) {
  const posted: [string, unknown][] = [];
  const window: WindowBridge = {
    invoke(command, args) {
      posted.push([command, args]);
      const error = errors[command as CommandName];
      return error !== undefined ? Promise.reject(error) : Promise.resolve(answers[command as CommandName]);
    },
    listen: () => () => {},
    pickFolder: () => Promise.resolve(null),
    confirm: () => Promise.resolve(false),
    openPath: () => Promise.resolve(),
  };
  return { window, posted };
}

const failure = (p: Promise<unknown>) =>
  p.then(
    () => "resolved",
    (e: unknown) => e,
  );

// Calls the compiler must refuse; never run.
export function refusedCalls(b: Bridge): void {
  // @ts-expect-error: no such command
  void b.invoke("delete_everything", {});
  // @ts-expect-error: photo_info takes `path`
  void b.invoke("photo_info", { file: "/a.jpg" });
  // @ts-expect-error: `folder` is a path, not a number
  void b.invoke("scan_folder", { folder: 3 });
  // @ts-expect-error: `paused` may not be left out
  void b.invoke("pause_scan", { scan: 2 });
  // @ts-expect-error: `scan` is a number
  void b.invoke("cancel_scan", { scan: "2" });
  // The answer's type follows the command.
  const result: Promise<ScanResult> = b.invoke("scan_folder", { folder: "/a", scan: 1 });
  // @ts-expect-error: export_winners answers a number
  const copied: Promise<string> = b.invoke("export_winners", { photos: [], dest: "/b" });
  void result;
  void copied;
}

describe("the checked bridge", () => {
  const scan = scanOf([group(0, 2, 1)], [photo(7, { rating_source: "IMG_7.xmp", exposure_bias: null })]);

  it.each<[CommandName, object, unknown]>([
    ["scan_folder", { folder: "/shoot", scan: 3 }, scan],
    ["pause_scan", { paused: true }, null],
    ["cancel_scan", {}, null],
    ["load_session", { folder: "/shoot" }, '{"picks":[]}'],
    ["load_session", { folder: "/shoot" }, null],
    ["save_session", { folder: "/shoot", data: "{}" }, null],
    [
      "finalize",
      { folder: "/shoot", rejects: [], candidates: [], picks: [{ path: "/shoot/a.jpg", raw_path: null }] },
      {
        candidates: 0,
        filed_picks: [{ path: "/shoot/3_精选/a.jpg", raw_path: null }],
        not_filed: [{ path: "/shoot/b.jpg", reason: "原来的位置已有另一个同名文件" }],
        picks: 1,
        rejects: 0,
      },
    ],
    ["export_winners", { photos: [], dest: "/media/card" }, 0],
    ["undo_finalize", { folder: "/shoot" }, { restored: 3, kept: [] }],
    ["load_filing_journal", { folder: "/shoot" }, { complete: true, photos: 4 }],
    ["load_filing_journal", { folder: "/shoot" }, null],
    ["sharpness_map", { path: "/a.jpg" }, { tiles: Array.from({ length: 64 }, () => 1), sharpest: 0 }],
    [
      "detail_crop",
      { path: "/a.jpg" },
      { path: "/c.jpg", x: 0, y: 0, width: 8, height: 8, full_width: 9, full_height: 9 },
    ],
    ["prepare_faces", {}, {}],
  ])("%s: the core's answer reaches the page as it came", async (command, args, answer) => {
    const { window, posted } = windowWith({ [command]: answer });
    const bridge = checkedBridge(window);
    await expect(
      (bridge.invoke as (c: string, a: object) => Promise<unknown>)(command, args),
    ).resolves.toEqual(answer);
    expect(posted).toEqual([[command, args]]);
  });

  it("reads photo_info and faces as the page keeps them", async () => {
    const bridge = checkedBridge(
      windowWith({
        photo_info: { exposure: "1/250", aperture: "", iso: 400, camera: 7 },
        group_faces: {
          photos: [
            {
              path: "/a.jpg",
              width: 60,
              height: 40,
              faces: [{ box: [0.1, 0.1, 0.2, 0.2], eyes: "open", person: 0 }],
            },
          ],
        },
      }).window,
    );
    const info = await bridge.invoke("photo_info", { path: "/a.jpg" });
    expect(info).toMatchObject({ exposure: "1/250", aperture: null, iso: 400, camera: null });
    const faces = await bridge.invoke("group_faces", { paths: ["/a.jpg"] });
    expect(faces.photos[0]).toMatchObject({
      path: "/a.jpg",
      width: 60,
      faces: [{ eyes: "open", person: 0 }],
    });
  });

  it.each<[CommandName, object, unknown, string]>([
    ["scan_folder", { folder: "/s" }, null, "the answer is not an object"],
    ["scan_folder", { folder: "/s" }, { ...scan, groups: undefined }, "the answer.groups is not a list"],
    [
      "scan_folder",
      { folder: "/s" },
      { ...scan, groups: [{ ...group(0, 2), photos: [photo(0), { ...photo(1), path: 5 }] }] },
      "the answer.groups[0].photos[1].path is not a string",
    ],
    [
      "scan_folder",
      { folder: "/s" },
      { ...scan, unreadable: [{ path: "/x" }] },
      "the answer.unreadable[0].reason",
    ],
    [
      "finalize",
      { folder: "/s", rejects: [], candidates: [], picks: [] },
      { picks: 1 },
      "the answer.candidates",
    ],
    ["export_winners", { photos: [], dest: "/d" }, "3", "the answer is not a number"],
    ["cancel_scan", {}, {}, "the answer is not null"],
    ["photo_info", { path: "/a.jpg" }, "f/2.8", "shooting information"],
    ["group_faces", { paths: [] }, { photos: [{ faces: [] }] }, "the answer.photos[0]"],
  ])(
    "%s: an answer the page cannot read rejects the call and says why",
    async (command, args, answer, why) => {
      const bridge = checkedBridge(windowWith({ [command]: answer }).window);
      const text = await failure(
        (bridge.invoke as (c: string, a: object) => Promise<unknown>)(command, args),
      );
      expect(text).toEqual(expect.stringContaining(`the core's answer to ${command} cannot be read: `));
      expect(text).toEqual(expect.stringContaining(why));
    },
  );

  it("passes the core's error text on unchanged", async () => {
    const bridge = checkedBridge(windowWith({}, { scan_folder: "文件夹里没有找到照片" }).window);
    expect(await failure(bridge.invoke("scan_folder", { folder: "/s" }))).toBe("文件夹里没有找到照片");
  });

  it("turns a scan result the page cannot read into the scan's error, not a crash", async () => {
    const broken = { ...scanOf([group(0, 2)]), rejected: [{ id: 1 }] };
    const { window } = windowWith({ load_session: null, scan_folder: broken });
    const picks = ["/shoot"];
    const c = createController(
      checkedBridge({ ...window, pickFolder: () => Promise.resolve(picks.shift() ?? null) }),
      {
        preload: () => {},
      },
    );
    await c.chooseFolder();
    expect(c.getState()).toMatchObject({
      screen: "welcome",
      scan: null,
      errorText:
        "the core's answer to scan_folder cannot be read: the answer.rejected[0].path is not a string",
    });
  });
});
