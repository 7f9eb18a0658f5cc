// Restoring decisions from the state file and saving them back: the state file's text is built
// by one run and read by the next scan of the same folder, through the same transitions the
// controller uses (batches of groups, then the scan's result).
import { describe, expect, it } from "vitest";
import { sessionState, sessionText } from "../src/state/autosave";
import { keepAll, keepNone, pickSide, reDuel, selectGroup } from "../src/state/duel";
import { groupList } from "../src/state/groups";
import { relativePath } from "../src/state/paths";
import { parseRestore, restoreLoaded } from "../src/state/restore";
import { recall, reviewList } from "../src/state/review";
import { folderChosen, onScanGroups, onScanResult, scanCalled } from "../src/state/scan";
import type { Group, PageState, ScanResult } from "../src/state/types";
import { group, mainWith, photo, scanOf } from "./fixtures";

const FOLDER = "/shoot";
const blurry = photo(90, { quality: { score: 12, verdict: "blurry" } });

/** The scan of the first run: three groups (the second with one culled photo) and one reject. */
function firstScan(): ScanResult {
  return scanOf([group(0, 3), group(1, 2, 1), group(2, 2)], [blurry]);
}

/** Run one: every group settled, the reject and the culled photo recalled and settled too. */
function settledRun(): PageState {
  let s = mainWith([], { scan: firstScan(), folder: FOLDER });
  s = recall(s, blurry);
  s = recall(s, s.scan!.groups[1]!.culled[0]!);
  s = pickSide(pickSide(s, "right"), "left"); // group 0 keeps photo 1
  s = keepNone(s); // group 1
  s = keepAll(s); // group 2
  s = pickSide(s, "right"); // recall group keeps the culled photo
  return s;
}

/** A later scan of the same folder: state file read, batches of groups, then the result. */
function rescan(saved: string | null, result: ScanResult, during: (s: PageState) => PageState = (s) => s) {
  let s = folderChosen(settledRun(), FOLDER);
  s = restoreLoaded(s, s.scanTag, parseRestore(saved, FOLDER));
  s = scanCalled(s, s.scanTag);
  const batch = onScanGroups(s, result.groups.map(stripCulledCopy));
  const changed = during(batch);
  return { batch, final: onScanResult(changed, changed.scanTag, result) };
}

// A batch carries its groups as the core sends them; copies keep the test honest about identity.
const stripCulledCopy = (g: Group): Group => ({ ...g, photos: [...g.photos], culled: [...g.culled] });
const decisions = (s: PageState) => Object.fromEntries([...s.winners].sort((a, b) => a[0] - b[0]));
const reviewIds = (s: PageState) => reviewList(s.scan).map((p) => p.id);

describe("the state file's text", () => {
  it("is the compact JSON of picks, decided and recalled relative paths, in group and photo order", () => {
    expect(sessionText(settledRun())).toBe(
      '{"picks":["IMG_1.jpg","IMG_20.jpg","IMG_21.jpg","IMG_15.jpg"],' +
        '"decided":["IMG_0.jpg","IMG_1.jpg","IMG_2.jpg","IMG_10.jpg","IMG_11.jpg","IMG_20.jpg","IMG_21.jpg",' +
        '"IMG_90.jpg","IMG_15.jpg"],"recalled":["IMG_90.jpg","IMG_15.jpg"]}',
    );
  });

  it("writes names that JSON escapes as these exact bytes, joined from parts or written whole", () => {
    const named = (id: number, name: string) => photo(id, { path: `${FOLDER}/${name}`, filename: name });
    const odd = [named(0, '引号"名.JPG'), named(1, "back\\slash.jpg"), named(2, "tab\tand\u0001.jpg")];
    const outside = photo(3, { path: "/other/新娘 1.HEIC" });
    const s = mainWith([], {
      folder: FOLDER,
      scan: scanOf([{ id: 0, photos: odd, culled: [] }], [outside]),
      winners: new Map([[0, [0, 2]]]),
      recalled: [outside],
    });
    const expected =
      '{"picks":["引号\\"名.JPG","tab\\tand\\u0001.jpg"],' +
      '"decided":["引号\\"名.JPG","back\\\\slash.jpg","tab\\tand\\u0001.jpg"],' +
      '"recalled":["/other/新娘 1.HEIC"]}';
    expect(sessionText(s)).toBe(expected);
    // A decision naming another group's photo is written from the whole state: the same bytes.
    expect(sessionText({ ...s, winners: new Map([[0, [0, 2, 3]]]) })).toBe(expected);
  });

  it.each<[string, (s: PageState) => PageState]>([
    ["no decision and no recall", () => mainWith([2, 3], { folder: FOLDER })],
    ["the review screen", (s) => ({ ...s, screen: "rejected" })],
    ["the scanning screen", (s) => ({ ...s, screen: "scanning" })],
    ["no folder", (s) => ({ ...s, folder: "" })],
    ["no scan", (s) => ({ ...s, scan: null })],
  ])("is not written with %s", (_, change) => {
    expect(sessionText(change(settledRun()))).toBeNull();
  });

  it("is written for a recall alone, and for a decision that keeps nothing", () => {
    const recalledOnly = recall(mainWith([2], { folder: FOLDER, scan: firstScan() }), blurry);
    expect(sessionText(recalledOnly)).toBe('{"picks":[],"decided":[],"recalled":["IMG_90.jpg"]}');
    expect(sessionText(keepNone(mainWith([2], { folder: FOLDER })))).toBe(
      '{"picks":[],"decided":["IMG_0.jpg","IMG_1.jpg"],"recalled":[]}',
    );
  });

  it.each([
    ["/shoot", "/shoot/a/IMG_1.jpg", "a/IMG_1.jpg"],
    ["/shoot", "/shoot//IMG_1.jpg", "IMG_1.jpg"],
    ["/shoot/", "/shoot/IMG_1.jpg", "IMG_1.jpg"],
    ["C:\\shoot", "C:\\shoot\\\\/x\\IMG_1.jpg", "x\\IMG_1.jpg"],
    ["/shoot", "/other/IMG_1.jpg", "/other/IMG_1.jpg"],
    ["", "/shoot/IMG_1.jpg", "/shoot/IMG_1.jpg"],
    ["/婚礼 shoot", "/婚礼 shoot/新娘 1.jpg", "新娘 1.jpg"],
  ])("relative path of %s and %s is %s", (folder, path, rel) => {
    expect(relativePath(folder, path)).toBe(rel);
  });
});

describe("reading the state file", () => {
  it.each<[string, unknown, object | null]>([
    ["no file", null, null],
    ["an empty file", "", null],
    ["text cut short", '{"picks":["a.jpg"],"deci', null],
    ["JSON that is not an object", "[1,2]", null],
    ["JSON null", "null", null],
    ["missing arrays", '{"picks":["a.jpg"],"extra":1}', { picks: ["a.jpg"], decided: [], recalled: [] }],
    [
      "entries that are not texts",
      '{"decided":["a.jpg",3,null],"recalled":"b.jpg"}',
      { picks: [], decided: ["a.jpg"], recalled: [] },
    ],
  ])("%s", (_, answer, expected) => {
    const r = parseRestore(answer, FOLDER);
    expect(r && { picks: [...r.picks], decided: [...r.decided], recalled: [...r.recalled] }).toEqual(
      expected,
    );
  });
});

describe("restoring a rescanned folder", () => {
  const saved = () => sessionText(settledRun());

  it("with every group decided comes back with the same decisions and the same recall group", () => {
    const before = settledRun();
    const { final } = rescan(saved(), firstScan());
    expect(decisions(final)).toEqual(decisions(before));
    expect(final.recalled.map((p) => p.id)).toEqual([90, 15]);
    expect(groupList(final).map((g) => g.id)).toEqual([0, 1, 2, -1]);
    expect(reviewIds(final)).toEqual([]);
    // The next save writes the same file again.
    expect(sessionText(final)).toBe(saved());
  });

  it("gives no decision to a group that gained a photo, and keeps the others", () => {
    const grown = firstScan();
    grown.groups[0] = { ...grown.groups[0]!, photos: [...grown.groups[0]!.photos, photo(3)] };
    const { final } = rescan(saved(), grown);
    expect(final.winners.has(0)).toBe(false);
    expect(decisions(final)).toEqual({ 1: [], 2: [20, 21], [-1]: [15] });
  });

  it("takes recalled photos out of the review only when the result arrives", () => {
    const { batch, final } = rescan(saved(), firstScan());
    expect(batch.recalled).toEqual([]);
    expect(reviewIds(batch)).toContain(15);
    expect(decisions(batch)).toEqual({ 0: [1], 1: [], 2: [20, 21] });
    expect(reviewIds(final)).toEqual([]);
    expect(final.recalled.map((p) => p.id)).toEqual([90, 15]);
  });

  it("keeps a decision made while the scan runs over the restored one", () => {
    const { final } = rescan(saved(), firstScan(), (s) => keepNone(reDuel(selectGroup(s, 0))));
    expect(final.winners.get(0)).toEqual([]);
    expect(final.winners.get(2)).toEqual([20, 21]);
  });

  it("restores nothing without a state file, and a broken file counts as none", () => {
    for (const text of [null, "{oops"]) {
      const { batch, final } = rescan(text, firstScan());
      expect(batch.winners.size).toBe(0);
      expect(final.winners.size).toBe(0);
      expect(final.recalled).toEqual([]);
      expect(reviewIds(final)).toEqual([90, 15]);
    }
  });

  it("a save while the scan still runs keeps the decisions of groups not arrived yet", () => {
    let s = folderChosen(settledRun(), FOLDER);
    s = scanCalled(restoreLoaded(s, s.scanTag, parseRestore(saved(), FOLDER)), s.scanTag);
    s = onScanGroups(s, [group(0, 3)]);
    const text = JSON.parse(sessionText(s)!);
    expect(text.picks).toEqual(
      expect.arrayContaining(["IMG_1.jpg", "IMG_20.jpg", "IMG_21.jpg", "IMG_15.jpg"]),
    );
    expect(text.decided).toHaveLength(9);
    expect(text.recalled).toEqual(["IMG_90.jpg", "IMG_15.jpg"]);
  });
});

describe("the state file's text, joined from kept parts", () => {
  // A small generator of varied runs: names that JSON escapes, folders with and without a trailing
  // separator, photos outside the folder, decisions kept across groups, recalls, and changes of
  // folder and decisions between two texts (the kept parts must follow them).
  function random(seed: number) {
    let x = seed;
    return () => {
      x = (x * 1103515245 + 12345) % 2147483648;
      return x / 2147483648;
    };
  }
  const NAMES = ["IMG_1.jpg", '引号"名.JPG', "back\\slash.jpg", "tab\tname.jpg", "空 格.HEIC", "ü.png"];

  function run(seed: number): PageState {
    const r = random(seed);
    const folder = ["/shoot", "/shoot/", "/shoot//", "/照片 2024"][Math.floor(r() * 4)]!;
    let id = 0;
    const at = (name: string) =>
      r() < 0.1 ? `/elsewhere/${name}` : `${folder}${folder.endsWith("/") ? "" : "/"}${name}`;
    const make = () => {
      const name = `${id}_${NAMES[Math.floor(r() * NAMES.length)]}`;
      return photo(id++, { path: at(name), filename: name });
    };
    const groups: Group[] = Array.from({ length: 1 + Math.floor(r() * 12) }, (_, g) => ({
      id: g,
      photos: Array.from({ length: 1 + Math.floor(r() * 4) }, make),
      culled: r() < 0.3 ? [make()] : [],
    }));
    const all = groups.flatMap((g) => g.photos);
    const winners = new Map<number, number[]>();
    for (const g of groups) {
      if (r() < 0.6) continue;
      // Mostly the group's own photos; now and then one of another group's.
      winners.set(
        g.id,
        (r() < 0.15 ? all : g.photos).filter(() => r() < 0.5).map((p) => p.id),
      );
    }
    const recalled = r() < 0.4 ? [make(), make()] : [];
    return mainWith([], { scan: scanOf(groups), folder, winners, recalled });
  }

  const whole = (s: PageState) => {
    const state = sessionState(s);
    return state
      ? JSON.stringify({ picks: state.picks, decided: state.decided, recalled: state.recalled })
      : null;
  };

  it("is the same text as the whole state written at once, over many runs and their changes", () => {
    let compared = 0;
    for (let seed = 1; seed <= 300; seed++) {
      const s = run(seed);
      expect(sessionText(s)).toBe(whole(s));
      // The same records again after a change of folder or decisions: no stale part.
      const moved = { ...s, folder: s.folder === "/shoot" ? "/" : "/shoot" };
      expect(sessionText(moved)).toBe(whole(moved));
      const list = groupList(s);
      if (list.length > 0) {
        const changed = keepAll(selectGroup(s, list.length - 1));
        expect(sessionText(changed)).toBe(whole(changed));
      }
      if (whole(s) !== null) compared++;
    }
    expect(compared).toBeGreaterThan(100);
  });
});
