import { describe, expect, it } from "vitest";
import { arenaView, canUndo, hintLine, singleText } from "../src/state/arenaView";
import {
  clickImage,
  decideGroup,
  keepAll,
  keepNone,
  pickSide,
  pointerDown,
  pointerMove,
  pointerUp,
  reDuel,
  selectGroup,
  undo,
  confirmFirst,
  UNDO_LIMIT,
} from "../src/state/duel";
import { applyKey, keyCommand, type KeyPress } from "../src/state/keys";
import { captionTags, roundScore } from "../src/state/labels";
import type { PageState } from "../src/state/types";
import { en, zh } from "../src/texts";
import { group, ids, mainWith, photo } from "./fixtures";

type Step = (s: PageState) => PageState;
const L: Step = (s) => pickSide(s, "left");
const R: Step = (s) => pickSide(s, "right");
const run = (s: PageState, steps: Step[]) => steps.reduce((st, f) => f(st), s);
const key =
  (k: KeyPress): Step =>
  (s) =>
    applyKey(s, k);

describe("duel steps and decisions", () => {
  // Each case: groups by size, steps from the first group, then what must hold.
  const cases: {
    name: string;
    sizes: number[];
    start?: Partial<PageState>;
    steps: Step[];
    expect: {
      winners?: [number, number[] | undefined][];
      duel?: [number, number];
      active?: number;
      undo?: number;
    };
  }[] = [
    {
      name: "a group of two is decided by one pick",
      sizes: [2, 3],
      steps: [R],
      expect: { winners: [[0, [1]]], duel: [0, 1], active: 1, undo: 1 },
    },
    {
      name: "right, left, right over four photos keeps the fourth",
      sizes: [4],
      steps: [R, L, R],
      expect: { winners: [[0, [3]]], duel: [0, 1], active: 0, undo: 3 },
    },
    {
      name: "three undos after R, L, R go back to the first pair, undecided",
      sizes: [4],
      steps: [R, L, R, undo, undo, undo],
      expect: { winners: [[0, undefined]], duel: [0, 1], undo: 0 },
    },
    {
      name: "the survivor of a right pick moves to the left",
      sizes: [4],
      steps: [R],
      expect: { duel: [1, 2], winners: [[0, undefined]] },
    },
    {
      name: "a left pick keeps the champion against the next",
      sizes: [5],
      steps: [L, L],
      expect: { duel: [0, 3] },
    },
    {
      name: "a decision moves on to the next undecided group below",
      sizes: [2, 2, 2],
      start: { winners: new Map([[1, [10]]]) },
      steps: [L],
      expect: { active: 2, winners: [[0, [0]]] },
    },
    {
      name: "the search never wraps: with all groups below decided the current one stays",
      sizes: [2, 2, 2],
      start: { activeGroup: 2, winners: new Map([[0, []]]) },
      steps: [L],
      expect: {
        active: 2,
        winners: [
          [2, [20]],
          [1, undefined],
        ],
      },
    },
    {
      name: "undo right after a decision that moved on returns to its last pair",
      sizes: [3, 2],
      steps: [R, L, undo],
      expect: { active: 0, duel: [1, 2], winners: [[0, undefined]], undo: 1 },
    },
    {
      name: "keep all on a decided group replaces the decision",
      sizes: [3, 2],
      start: {
        winners: new Map([
          [0, [1]],
          [1, []],
        ]),
      },
      steps: [keepAll],
      expect: { winners: [[0, [0, 1, 2]]], active: 0, undo: 1 },
    },
    {
      name: "keep none on a decided group replaces it and undoes back",
      sizes: [3],
      start: { winners: new Map([[0, [1]]]) },
      steps: [keepNone, undo],
      expect: { winners: [[0, [1]]], undo: 0 },
    },
    {
      name: "one-photo group: arrow keys do nothing",
      sizes: [1, 2],
      steps: [key({ key: "ArrowLeft" }), key({ key: "ArrowRight" })],
      expect: { winners: [[0, undefined]], active: 0, undo: 0 },
    },
    {
      name: "one-photo group: A keeps it",
      sizes: [1, 2],
      steps: [key({ key: "a" })],
      expect: { winners: [[0, [0]]], active: 1 },
    },
    {
      name: "one-photo group: confirm keeps its photo",
      sizes: [1],
      steps: [confirmFirst],
      expect: { winners: [[0, [0]]] },
    },
    {
      name: "one-photo group: X discards it",
      sizes: [1],
      steps: [key({ key: "X" })],
      expect: { winners: [[0, []]] },
    },
    {
      name: "a pick on a decided group does nothing",
      sizes: [3],
      start: { winners: new Map([[0, [2]]]) },
      steps: [L, R],
      expect: { winners: [[0, [2]]], undo: 0 },
    },
    {
      name: "re-duel clears the decision without an undo step",
      sizes: [3],
      start: { winners: new Map([[0, [2]]]), duel: { champ: 1, challenger: 2 } },
      steps: [reDuel],
      expect: { winners: [[0, undefined]], duel: [0, 1], undo: 0 },
    },
    {
      name: "arrow up on the first group does nothing",
      sizes: [2, 2],
      steps: [key({ key: "ArrowUp" })],
      expect: { active: 0 },
    },
    {
      name: "arrow down on the last group does nothing",
      sizes: [2, 2],
      start: { activeGroup: 1 },
      steps: [key({ key: "ArrowDown" })],
      expect: { active: 1 },
    },
    {
      name: "arrow down selects the next group with a fresh pair",
      sizes: [4, 2],
      start: { duel: { champ: 1, challenger: 2 } },
      steps: [key({ key: "ArrowDown" })],
      expect: { active: 1, duel: [0, 1], undo: 0 },
    },
  ];

  it.each(cases)("$name", ({ sizes, start, steps, expect: want }) => {
    const s = run(mainWith(sizes, start), steps);
    for (const [gid, kept] of want.winners ?? []) expect(ids(s, gid)).toEqual(kept);
    if (want.duel) expect([s.duel.champ, s.duel.challenger]).toEqual(want.duel);
    if (want.active !== undefined) expect(s.activeGroup).toBe(want.active);
    if (want.undo !== undefined) expect(s.undoStack.length).toBe(want.undo);
  });

  it("keeps 100 undo steps: after 101 steps the 101st undo does nothing", () => {
    // 101 one-photo groups, each kept by one decision.
    let s = mainWith(Array.from({ length: 101 }, () => 1));
    for (let i = 0; i < 101; i++) s = confirmFirst(s);
    expect(s.winners.size).toBe(101);
    expect(s.undoStack.length).toBe(UNDO_LIMIT);
    for (let i = 0; i < UNDO_LIMIT; i++) s = undo(s);
    // The oldest step fell off: group 0 stays decided.
    expect([...s.winners.keys()]).toEqual([0]);
    expect(canUndo(s)).toBe(false);
    const after = undo(s);
    expect(after).toBe(s);
  });

  it("a decision keeps ids in the order given, replacing the map value not sharing it", () => {
    const s0 = mainWith([3]);
    const s1 = decideGroup(s0, [2, 0]);
    expect(ids(s1, 0)).toEqual([2, 0]);
    expect(s0.winners.size).toBe(0);
  });
});

describe("zoom and pan", () => {
  it("cycles 1 → 2 → 4 → 1 and recentres every time", () => {
    let s = mainWith([3]);
    const levels: number[] = [];
    for (let i = 0; i < 3; i++) {
      s = { ...s, zoom: { ...s.zoom, tx: 30, ty: -12 } };
      s = applyKey(s, { key: "z" });
      levels.push(s.zoom.level);
      expect([s.zoom.tx, s.zoom.ty]).toEqual([0, 0]);
    }
    expect(levels).toEqual([2, 4, 1]);
  });

  it("a click picks at zoom 1 but never at zoom 2 or 4", () => {
    const s = mainWith([3]);
    expect(clickImage(s, "right").duel).toEqual({ champ: 1, challenger: 2 });
    for (const level of [2, 4] as const) {
      const zoomed = { ...s, zoom: { level, tx: 0, ty: 0 } };
      expect(clickImage(zoomed, "right")).toBe(zoomed);
    }
  });

  it("drag pans the one shared zoom, only while zoomed", () => {
    const flat = mainWith([3]);
    expect(pointerDown(flat, 100, 100).drag).toBeNull();
    let s = pointerDown({ ...flat, zoom: { level: 2, tx: 10, ty: 5 } }, 100, 100);
    expect(s.drag).toEqual({ x: 90, y: 95 });
    s = pointerMove(s, 160, 40);
    expect(s.zoom).toEqual({ level: 2, tx: 70, ty: -55 });
    s = pointerUp(s);
    expect(pointerMove(s, 0, 0).zoom).toEqual({ level: 2, tx: 70, ty: -55 });
  });

  it("every duel step, decision, undo and group change resets the zoom", () => {
    const zoomed = (s: PageState): PageState => ({ ...s, zoom: { level: 4, tx: 3, ty: 4 } });
    const base = mainWith([4, 2]);
    for (const step of [R, keepAll, (s: PageState) => undo(R(s)), (s: PageState) => selectGroup(s, 1)]) {
      expect(step(zoomed(base)).zoom).toEqual({ level: 1, tx: 0, ty: 0 });
    }
    // Re-duel leaves it.
    const decided = zoomed(mainWith([3], { winners: new Map([[0, [1]]]) }));
    expect(reDuel(decided).zoom.level).toBe(4);
  });
});

describe("keyboard map", () => {
  const cases: [string, KeyPress, ReturnType<typeof keyCommand>][] = [
    ["z alone zooms", { key: "z" }, "zoom"],
    ["Shift+Z zooms", { key: "Z", shiftKey: true }, "zoom"],
    ["Command+Z undoes", { key: "z", metaKey: true }, "undo"],
    ["Control+Z undoes", { key: "z", ctrlKey: true }, "undo"],
    ["Command+Shift+Z does nothing", { key: "z", metaKey: true, shiftKey: true }, null],
    ["Command+Shift+Z reported upper case does nothing", { key: "Z", metaKey: true, shiftKey: true }, null],
    ["Control+Shift+Z does nothing", { key: "Z", ctrlKey: true, shiftKey: true }, null],
    ["U undoes", { key: "U" }, "undo"],
    ["Command+U still undoes", { key: "u", metaKey: true }, "undo"],
    ["Control+A still keeps all", { key: "a", ctrlKey: true }, "keepAll"],
    ["x keeps none", { key: "x" }, "keepNone"],
    ["other keys do nothing", { key: "q" }, null],
  ];
  it.each(cases)("%s", (_name, k, action) => {
    expect(keyCommand("main", k)).toBe(action);
  });

  it("picks and zooms on the main screen only", () => {
    const s = mainWith([3], { screen: "rejected" });
    const after = applyKey(applyKey(s, { key: "ArrowRight" }), { key: "z" });
    expect(after.duel).toEqual(s.duel);
    expect(after.undoStack).toEqual([]);
    expect(after.zoom).toEqual(s.zoom);
  });

  it("Command+Z undoes a step while Command+Shift+Z leaves it", () => {
    const stepped = R(mainWith([3]));
    expect(applyKey(stepped, { key: "z", metaKey: true, shiftKey: true })).toBe(stepped);
    expect(applyKey(stepped, { key: "z", metaKey: true }).duel).toEqual({ champ: 0, challenger: 1 });
    expect(applyKey(stepped, { key: "z" }).zoom.level).toBe(2);
  });
});

describe("what the arena shows", () => {
  it("numbers the rounds from the larger index over photos minus one", () => {
    const s = mainWith([5]);
    expect(hintLine(s, group(0, 5), zh)).toBe("点图或 ←/→ 二选一 · ↑↓ 切组 · 第 1 / 4 轮");
    const later = { ...R(R(s)), zoom: { level: 2 as const, tx: 0, ty: 0 } };
    expect(hintLine(later, group(0, 5), zh)).toBe("拖动图片平移，两图同步 · ↑↓ 切组 · 第 3 / 4 轮");
  });

  it.each([
    ["undecided pair", [3], undefined, "duel", ""],
    ["one photo", [1], undefined, "single", "本组只有一张"],
    ["kept two", [3], [0, 2], "single", "✓ 本组保留 2 张"],
    ["kept none", [3], [], "single", "本组已全部放弃"],
  ] as const)("%s", (_n, sizes, kept, kind, text) => {
    const s = mainWith([...sizes], kept ? { winners: new Map([[0, [...kept]]]) } : {});
    const v = arenaView(s);
    expect(v.kind).toBe(kind);
    if (v.kind === "single") {
      expect(singleText(v.kept, zh)).toBe(text);
      expect(v.photo?.id).toBe(0);
    }
    if (v.kind === "duel") expect([v.left.id, v.right.id]).toEqual([0, 1]);
  });

  it("shows no group when the scan has none", () => {
    expect(arenaView(mainWith([])).kind).toBe("empty");
  });

  it.each([
    [{ rating: 3, raw_path: null, is_raw: false }, ["★★★ 受保护"]],
    [{ rating: 0, raw_path: "/shoot/IMG_1.CR3", is_raw: false }, ["RAW+JPG"]],
    [{ rating: 0, raw_path: null, is_raw: true }, ["RAW"]],
    [{ rating: 1, raw_path: "/a.NEF", is_raw: false }, ["★ 受保护", "RAW+JPG"]],
  ])("caption tags of %o", (p, tags) => {
    expect(captionTags(photo(1, p), zh).map((t) => t.text)).toEqual(tags);
  });

  it.each([
    [{ rating: 4, rating_source: "IMG_0042.CR3.xmp" }, zh, "★4 · 来自 IMG_0042.CR3.xmp"],
    [{ rating: 5, rating_source: "IMG_0042.JPG" }, en, "★5 · from IMG_0042.JPG"],
    [{ rating: 2, rating_source: "" }, zh, undefined],
    [{ rating: 2 }, zh, undefined],
    [{ rating: 0, rating_source: "IMG_0042.xmp" }, zh, undefined],
  ])("the rating tag of %o says on hover where its stars came from", (p, texts, title) => {
    const star = captionTags(photo(1, { raw_path: null, is_raw: false, ...p }), texts).find((t) => t.star);
    expect(star?.title).toBe(title);
    // Only the rating tag carries a hover text.
    expect(
      captionTags(photo(1, { raw_path: "/a.CR3", is_raw: false, ...p }), texts).filter(
        (t) => !t.star && t.title,
      ),
    ).toEqual([]);
  });

  it.each([
    [72.5, 73],
    [72.49, 72],
    [0, 0],
    [99.5, 100],
    [null, 0],
  ])("score %s reads %s", (score, shown) => {
    expect(roundScore(score)).toBe(shown);
  });
});
