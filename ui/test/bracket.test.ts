import { describe, expect, it } from "vitest";
import { arenaViewModel, type ArenaViewModel } from "../src/state/arenaView";
import { evText } from "../src/state/bracket";
import { keepAll, pickSide } from "../src/state/duel";
import { groupLabel } from "../src/state/sidePanel";
import type { Group, PageState } from "../src/state/types";
import { en, zh, type Texts } from "../src/texts";
import { group, mainWith, photo, scanOf } from "./fixtures";

/** A group of frames with these exposure compensations; ids `id * 10 + i`. */
function framed(id: number, kind: Group["kind"], biases: (number | null | undefined)[]): Group {
  return {
    ...group(id, 0),
    kind,
    photos: biases.map((b, i) => photo(id * 10 + i, b === undefined ? {} : { exposure_bias: b })),
  };
}

/** The main screen over these groups, the first current. */
function over(...groups: Group[]): PageState {
  return mainWith([], { scan: scanOf(groups) });
}

function duelOf(v: ArenaViewModel) {
  if (v.kind !== "duel") throw new Error(`a duel, not ${v.kind}`);
  return v;
}

describe("a frame's exposure compensation", () => {
  it.each<[string, number | null | undefined, string | null]>([
    ["unknown", null, null],
    ["never sent", undefined, null],
    ["not a number", Number.NaN, null],
    ["none", 0, "0 EV"],
    ["minus nothing", -0, "0 EV"],
    ["less than a twentieth", -0.04, "0 EV"],
    ["a whole stop up", 1, "+1 EV"],
    ["two stops down", -2, "\u22122 EV"],
    ["two thirds up", 2 / 3, "+0.7 EV"],
    ["a third down", -1 / 3, "\u22120.3 EV"],
    ["a stop and a half down", -1.5, "\u22121.5 EV"],
    ["a quarter either way", -0.25, "\u22120.3 EV"],
    ["close to a whole stop", 1.96, "+2 EV"],
  ])("%s reads as a camera shows it", (_, bias, text) => {
    expect(evText(bias, zh)).toBe(text);
    expect(evText(bias, en)).toBe(text);
  });
});

describe("an exposure bracket in the arena", () => {
  const cases: {
    name: string;
    groups: Group[];
    t: Texts;
    title: string | null;
    exposures: [string | null, string | null];
    suggested: string | null;
  }[] = [
    {
      name: "a five-frame bracket in Chinese",
      groups: [framed(0, "bracket", [-2, -1, 0, 1, 2])],
      t: zh,
      title: "包围曝光 · 5 张",
      exposures: ["\u22122 EV", "\u22121 EV"],
      suggested: "包围曝光：建议全部保留",
    },
    {
      name: "a three-frame bracket in English",
      groups: [framed(0, "bracket", [0, -2 / 3, 2 / 3])],
      t: en,
      title: "Exposure bracket · 3 photos",
      exposures: ["0 EV", "\u22120.7 EV"],
      suggested: "Exposure bracket: keeping the whole set is suggested",
    },
    {
      name: "a bracket frame whose compensation is unknown",
      groups: [framed(0, "bracket", [null, 1, 2])],
      t: zh,
      title: "包围曝光 · 3 张",
      exposures: [null, "+1 EV"],
      suggested: "包围曝光：建议全部保留",
    },
    {
      name: "a burst whose frames carry compensations",
      groups: [framed(0, "burst", [-2, 0, 2])],
      t: zh,
      title: null,
      exposures: [null, null],
      suggested: null,
    },
    {
      name: "a group from a core that names no kind",
      groups: [framed(0, undefined, [undefined, undefined])],
      t: en,
      title: null,
      exposures: [null, null],
      suggested: null,
    },
  ];
  it.each(cases)("$name", ({ groups, t, title, exposures, suggested }) => {
    const v = duelOf(arenaViewModel(over(...groups), t));
    expect(v.title).toBe(title);
    expect([v.left.exposure, v.right.exposure]).toEqual(exposures);
    expect(v.toolbar.keepAllSuggested).toBe(suggested);
  });

  it("titles the arena as the group list names the row", () => {
    const bracket = framed(3, "bracket", [-2, 0, 2, 1, -1]);
    for (const t of [zh, en]) {
      const v = duelOf(arenaViewModel(over(bracket), t));
      expect(v.title).toBe(groupLabel(bracket, undefined, t));
    }
  });

  it("follows the current pair through the duel, which still settles one frame", () => {
    let s = over(framed(0, "bracket", [0, -2, 2]), framed(1, "burst", [0, 0]));
    s = pickSide(s, "right");
    const v = duelOf(arenaViewModel(s, zh));
    expect([v.left.exposure, v.right.exposure]).toEqual(["\u22122 EV", "+2 EV"]);
    s = pickSide(s, "left");
    expect(s.winners.get(0)).toEqual([1]);
    const next = duelOf(arenaViewModel(s, zh));
    expect([next.title, next.toolbar.keepAllSuggested, next.left.exposure]).toEqual([null, null, null]);
  });

  it("keeps the whole set with keep-all, and the decided view still says what it is", () => {
    const s = keepAll(over(framed(0, "bracket", [-1, 0, 1]), framed(1, "burst", [0, 0])));
    expect(s.winners.get(0)).toEqual([0, 1, 2]);
    const single = arenaViewModel({ ...s, activeGroup: 0 }, zh);
    if (single.kind !== "single") throw new Error(single.kind);
    expect([single.title, single.exposure, single.text]).toEqual([
      "包围曝光 · 3 张",
      "\u22121 EV",
      "✓ 本组保留 3 张",
    ]);
    const burst = arenaViewModel(keepAll(s), zh);
    if (burst.kind !== "single") throw new Error(burst.kind);
    expect([burst.title, burst.exposure]).toEqual([null, null]);
  });
});
