import { describe, expect, it } from "vitest";
import { hintLine } from "../src/state/arenaView";
import {
  bestFrames,
  challengeWith,
  compareOutcome,
  keepBoth,
  openCompare,
  stepChallenger,
  stripMarks,
  stripOrder,
  toggleMark,
  togglePin,
} from "../src/state/burst";
import { keepPromptText, stripView } from "../src/state/burstView";
import { pickSide, undo } from "../src/state/duel";
import { applyKey, keyContext } from "../src/state/keys";
import type { PhotoFaces } from "../src/state/faces";
import { groupKey } from "../src/state/faces";
import type { Group, PageState, Photo } from "../src/state/types";
import { en, zh } from "../src/texts";
import { mainWith, photo, scanOf } from "./fixtures";

type Step = (s: PageState) => PageState;
const run = (s: PageState, steps: Step[]) => steps.reduce((st, f) => f(st), s);
const L: Step = (s) => pickSide(s, "left");
const R: Step = (s) => pickSide(s, "right");
const B: Step = keepBoth;
const key =
  (k: string, over: { shiftKey?: boolean } = {}): Step =>
  (s) =>
    applyKey(s, { key: k, ...over });
const jump =
  (i: number): Step =>
  (s) =>
    challengeWith(s, i);

/** One group (id 0) of photos with the given scores, ids 0.., taken a second apart; `culled`
 *  holds [id, taken_at, score] of frames set aside by score. */
function burst(
  scores: number[],
  over: { ratings?: Record<number, number>; culled?: [number, number, number][] } = {},
): PageState {
  const photos = scores.map((score, i) =>
    photo(i, { quality: { score, verdict: "ok" }, taken_at: 100 + i, rating: over.ratings?.[i] ?? 0 }),
  );
  const culled = (over.culled ?? []).map(([id, at, score]) =>
    photo(id, { quality: { score, verdict: "ok" }, taken_at: at, cullState: "culled" }),
  );
  const group: Group = { id: 0, photos, culled };
  return { ...mainWith([]), scan: scanOf([group, { id: 1, photos: [photo(90), photo(91)], culled: [] }]) };
}

const roles = (s: PageState) =>
  stripMarks(s)!
    .frames.map((f) => f.role)
    .join(" ");
const keptIds = (s: PageState) => s.winners.get(0);

describe("the filmstrip's marks", () => {
  const cases: [string, PageState, Step[], string][] = [
    ["the first duel", burst([50, 60, 70, 80]), [], "champion challenger waiting waiting"],
    [
      "after two steps of the plain duel the frames passed are let go",
      burst([50, 60, 70, 80]),
      [R, L],
      "out champion out challenger",
    ],
    [
      "a frame set aside by score sits at its capture time, marked",
      burst([50, 60, 70], { culled: [[7, 101.5, 10]] }),
      [],
      "champion challenger culled waiting",
    ],
    [
      "a frame brought in from the strip is the challenger; the one it replaced waits",
      burst([50, 60, 70, 80, 90]),
      [jump(3)],
      "champion waiting waiting challenger waiting",
    ],
    [
      "keep both marks the challenger kept; the champion meets the next",
      burst([50, 60, 70, 80]),
      [B],
      "champion kept challenger waiting",
    ],
    [
      "a decided group shows what was kept and what was let go",
      burst([50, 60, 70]),
      [R, R, (s) => ({ ...s, activeGroup: 0 })],
      "out out kept",
    ],
  ];
  it.each(cases)("%s", (_name, start, steps, expected) => {
    expect(roles(run(start, steps))).toBe(expected);
  });

  it("marks protected frames, faces, the pin and the frames marked to compare", () => {
    let s = burst([50, 60, 70, 80], { ratings: { 2: 3 } });
    const pf = (eyes: "open" | "closed", soft: boolean): PhotoFaces => ({
      width: 100,
      height: 100,
      faces: [{ box: [0.1, 0.1, 0.2, 0.2], eyes, person: 0, soft }],
    });
    const g = s.scan!.groups[0]!;
    const photos = new Map(g.photos.map((p, i) => [p.path, pf(i === 1 ? "closed" : "open", i === 3)]));
    s = { ...s, faces: { ...s.faces, byGroup: new Map([[0, { key: groupKey(g), photos }]]) } };
    s = run(s, [togglePin, (x) => toggleMark(x, 2), (x) => toggleMark(x, 3)]);
    const frames = stripMarks(s)!.frames;
    expect(frames.map((f) => [f.protected, f.faces, f.pinned, f.marked])).toEqual([
      [false, null, true, false],
      [false, "closed", false, false],
      [true, null, false, true],
      [false, "soft", false, true],
    ]);
    const names = stripView(s, zh)!.frames.map((f) => f.name);
    expect(names[0]).toBe("IMG_0.jpg · 📌 擂主 50 · 已钉住 · 评分 50");
    expect(names[2]).toBe("IMG_2.jpg · 70 ★3 ◆ · 待比 · 评分 70 · 受保护 · 待对比");
  });

  it("a lone photo has no strip; culled frames are never challengers", () => {
    expect(stripMarks(mainWith([1]))).toBeNull();
    const s = burst([50, 60], { culled: [[7, 99, 10]] });
    expect(stripOrder(s.scan!.groups[0]!).map((e) => e.index)).toEqual([null, 0, 1]);
    expect(stripView(s, zh)!.frames.map((f) => f.active)).toEqual([false, false, true]);
    expect(stripView(run(burst([1, 2, 3]), [B]), zh)!.frames.map((f) => f.active)).toEqual([
      false,
      false,
      true,
    ]);
  });
});

describe("moving the challenger through the strip", () => {
  it("a click on the 7th frame makes it the challenger; the duel then meets the frames skipped", () => {
    const s = run(burst([50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61]), [jump(6)]);
    expect(s.duel).toMatchObject({ champ: 0, challenger: 6 });
    expect(s.undoStack).toHaveLength(0);
    expect(hintLine(s, s.scan!.groups[0]!, zh)).toMatch(/第 1 \/ 11 轮$/);
    const after = L(s);
    expect(after.duel).toMatchObject({ champ: 0, challenger: 1, out: [6] });
    // Every frame still meets the champion once: 11 steps settle 12 frames.
    let t = after;
    for (let i = 0; i < 9; i++) t = L(t);
    expect(t.winners.has(0)).toBe(false);
    expect(keptIds(L(t))).toEqual([0]);
  });

  const steps: [string, Step[], number][] = [
    [". moves on", [key(".")], 2],
    [", at the first challenger stays", [key(",")], 1],
    [", passes over the frames let go and the champion", [L, L, key("."), key(","), key(",")], 3],
    ["with the champion pinned, , reaches a frame let go", [L, L, key("p"), key(",")], 2],
  ];
  it.each(steps)("%s", (_name, keys, challenger) => {
    expect(run(burst([50, 60, 70, 80, 90]), keys).duel.challenger).toBe(challenger);
  });

  it("a frame let go and looked at again is back in the duel only if it wins", () => {
    let s = run(burst([50, 60, 70, 80]), [L]); // 1 let go; {0, 2}
    s = challengeWith(s, 1);
    expect(roles(s)).toBe("champion challenger waiting waiting");
    expect(roles(stepChallenger(s, 1))).toBe("champion out challenger waiting");
    s = R(s); // 1 wins now: 0 goes
    expect(roles(s)).toBe("out champion challenger waiting");
  });

  it("P and M act only in a duel", () => {
    const decided = run(burst([1, 2]), [R]);
    expect(decided.activeGroup).toBe(1);
    const single = mainWith([1]);
    expect(togglePin(single)).toBe(single);
    expect(toggleMark(single)).toBe(single);
  });
});

describe("keep both", () => {
  it("keeps the challenger, the champion goes on, and the last step keeps the survivor too", () => {
    let s = run(burst([50, 60, 70, 80]), [B]);
    expect(s.duel).toEqual({ champ: 0, challenger: 2, out: [], kept: [1] });
    s = run(s, [R, L]);
    expect(keptIds(s)).toEqual([1, 2]);
    expect(s.undoStack).toHaveLength(3);
    s = undo(undo(undo(s)));
    expect(s.duel).toEqual({ champ: 0, challenger: 1 });
    expect(s.winners.has(0)).toBe(false);
  });

  it("B on the last pair keeps both and decides", () => {
    expect(keptIds(run(burst([50, 60]), [key("b")]))).toEqual([1, 0]);
  });
});

describe("keep the best N", () => {
  const p = (score: number | null, rating = 0): Photo =>
    photo(0, { quality: { score, verdict: "ok" }, rating });
  const cases: [string, Photo[], number, number[], number[], number[]][] = [
    // name, photos, N, let go, kept by hand, kept indexes
    ["the N best by score", [p(50), p(90), p(70), p(80)], 2, [], [], [1, 3]],
    ["ties go to the earlier frame", [p(60), p(80), p(80), p(80)], 2, [], [], [1, 2]],
    ["a protected frame is always kept", [p(90), p(10, 2), p(80)], 1, [], [], [1]],
    ["protected frames beyond N are all kept", [p(90, 1), p(10, 2), p(80)], 1, [], [], [0, 1]],
    ["frames let go stay let go, even a better one", [p(90), p(60), p(70)], 2, [0], [], [1, 2]],
    ["a protected frame let go by hand stays let go", [p(90), p(10, 3), p(70)], 1, [1], [], [0]],
    ["frames kept by hand stay kept", [p(90), p(10), p(80)], 1, [], [1], [1]],
    ["N larger than the group keeps every frame not let go", [p(1), p(2), p(3)], 9, [2], [], [0, 1]],
    ["a frame without a score ranks last", [p(null), p(5)], 1, [], [], [1]],
  ];
  it.each(cases)("%s", (_name, photos, n, out, kept, expected) => {
    expect(bestFrames(photos, n, out, kept)).toEqual(expected);
  });

  it("K then a digit decides the group in one undo step, with the duel's frames let go", () => {
    // 0 and 1 met, 1 won: 0 is let go although it scores best.
    const start = run(burst([95, 60, 70, 80, 50]), [R]);
    const pending = key("k")(start);
    expect(keyContext(pending)).toBe("keepBest");
    expect(keepPromptText(pending, zh)).toBe(
      "K · 按数字 1–9：按评分保留最好的 N 张，其余放弃（本组 5 张，已放弃的 1 张不算）· 其他键取消",
    );
    expect(keepPromptText(pending, en)).toMatch(/^K · press 1–9/);
    const decided = key("2")(pending);
    expect(keptIds(decided)).toEqual([2, 3]);
    expect(decided.loupe).toBeNull();
    expect(decided.undoStack).toHaveLength(start.undoStack.length + 1);
    const back = undo(decided);
    expect(back.winners.has(0)).toBe(false);
    expect(back.duel).toEqual(start.duel);
    expect(back.activeGroup).toBe(0);
  });

  it("any other key after K lets it go and does nothing else", () => {
    const start = burst([50, 60, 70]);
    for (const k of ["Escape", "x", "0", "ArrowRight"]) {
      const s = key(k)(key("k")(start));
      expect(s.burst.keepPending).toBe(false);
      expect(s.winners.size).toBe(0);
      expect(s.duel).toEqual(start.duel);
    }
  });

  it("on a decided group K replaces the decision, choosing among all its photos", () => {
    const s = run(burst([50, 60, 70]), [R, R, (x) => ({ ...x, activeGroup: 0 }), key("k"), key("2")]);
    expect(keptIds(s)).toEqual([1, 2]);
  });
});

describe("the compare grid", () => {
  const open = (s: PageState) => openCompare(s);
  const pane =
    (n: number, times = 1): Step =>
    (s) => {
      for (let i = 0; i < times; i++) s = key(String(n))(s);
      return s;
    };

  it("shows the champion and the next frames in play, or the frames marked", () => {
    expect(open(burst([1, 2, 3, 4, 5, 6])).burst.compare!.frames).toEqual([0, 1, 2, 3]);
    expect(open(run(burst([1, 2, 3, 4, 5, 6]), [R, R])).burst.compare!.frames).toEqual([2, 3, 4, 5]);
    const marked = run(burst([1, 2, 3, 4, 5, 6]), [(s) => toggleMark(s, 5), (s) => toggleMark(s, 1)]);
    expect(open(marked).burst.compare!.frames).toEqual([1, 5]);
    expect(keyContext(open(marked))).toBe("compare");
  });

  // name, scores, steps before, pane presses (pane number, times), what leaving does, then kept ids
  // or the duel.
  const cases: [string, number, Step[], [number, number][], string, number[] | object][] = [
    ["no pane judged: back to the same duel", 6, [], [], "close", { champ: 0, challenger: 1 }],
    ["a pane kept decides the group with it", 6, [], [[3, 1]], "decide", [2]],
    [
      "two kept: both",
      6,
      [],
      [
        [1, 1],
        [4, 1],
      ],
      "decide",
      [0, 3],
    ],
    [
      "kept and let go: the kept decide",
      6,
      [],
      [
        [1, 2],
        [2, 1],
      ],
      "decide",
      [1],
    ],
    ["kept by B before stay kept", 6, [B], [[3, 1]], "decide", [1, 3]],
    [
      "only let go: the duel goes on without them",
      6,
      [],
      [
        [1, 2],
        [2, 2],
      ],
      "duel",
      { champ: 2, challenger: 3 },
    ],
    [
      "all but one let go: the last one standing is kept",
      4,
      [],
      [
        [1, 2],
        [2, 2],
        [4, 2],
      ],
      "decide",
      [2],
    ],
    ["a third press clears the pane", 6, [], [[2, 3]], "close", { champ: 0, challenger: 1 }],
  ];
  it.each(cases)("%s", (_name, size, before, presses, kind, expected) => {
    const start = run(burst(Array.from({ length: size }, (_, i) => 50 + i)), before);
    const grid = open(start);
    const judged = presses.reduce((s, [n, times]) => pane(n, times)(s), grid);
    expect(compareOutcome(judged).kind).toBe(kind);
    const left = key("Escape")(judged);
    expect(left.burst.compare).toBeNull();
    if (Array.isArray(expected)) expect(keptIds(left)).toEqual(expected);
    else expect(left.duel).toEqual(expected);
    // Leaving with a verdict is one undo step back to the duel as it was.
    if (kind !== "close") {
      expect(left.undoStack).toHaveLength(start.undoStack.length + 1);
      expect(undo(left).duel).toEqual(start.duel);
      expect(undo(left).winners.has(0)).toBe(false);
    } else expect(left.undoStack).toHaveLength(start.undoStack.length);
  });

  it("in the grid 1 is a pane key, Space the loupe for every pane, Z zooms; G leaves", () => {
    const grid = open(burst([1, 2, 3, 4]));
    expect(key("1")(grid).burst.compare!.marks).toEqual(["keep", null, null, null]);
    expect(key("1")(grid).loupe).toBeNull();
    expect(key(" ")(grid).loupe).toEqual({ cx: 0.5, cy: 0.5 });
    expect(key("z")(grid).zoom.level).toBe(2);
    expect(key("g")(grid).burst.compare).toBeNull();
    // In the plain duel 1 stays the loupe key.
    expect(key("1")(burst([1, 2])).loupe).toEqual({ cx: 0.5, cy: 0.5 });
  });

  it("opens only on a duel", () => {
    const decided = run(burst([1, 2]), [R, (s) => ({ ...s, activeGroup: 0 })]);
    expect(open(decided)).toBe(decided);
  });
});
