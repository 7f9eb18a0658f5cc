// The whole key table in one place: key × screen × state → transition, and the overlay that
// lists it.
import { describe, expect, it } from "vitest";
import { applyKey, keyCommand, keyContext, type KeyPress } from "../src/state/keys";
import { keysHelpView } from "../src/state/keysHelpView";
import { reviewList } from "../src/state/review";
import type { PageState } from "../src/state/types";
import { zh } from "../src/texts";
import { group, ids, mainWith, photo, scanOf } from "./fixtures";

/** Groups of 3, 1, 2 and 2 photos; the second and fourth decided unless a case says otherwise. */
const main = (over: Partial<PageState> = {}): PageState => mainWith([3, 1, 2, 2], over);
const decided = (over: Partial<PageState> = {}) =>
  main({
    winners: new Map([
      [0, [0, 1, 2]],
      [3, [31]],
    ]),
    ...over,
  });
/** The review of seven set-aside photos (ids 100..106), laid out three to a row. */
const review = (over: Partial<PageState> = {}): PageState =>
  mainWith([2], {
    screen: "rejected",
    scan: scanOf(
      [group(0, 2)],
      Array.from({ length: 7 }, (_, i) => photo(100 + i, { quality: { score: 10, verdict: "blurry" } })),
    ),
    ...over,
  });
const lightbox = (at: number, over: Partial<PageState> = {}) => {
  const s = review({ reviewFocus: at, ...over });
  return { ...s, lightboxPhoto: reviewList(s.scan)[at]! };
};
const filed = (s: PageState): PageState => ({
  ...s,
  filed: true,
  canUndoFiling: true,
  finalizeMessage: "归档完成",
});

const K = (key: string, mods: Omit<KeyPress, "key"> = {}): KeyPress => ({ key, ...mods });

type Check = (after: PageState, before: PageState) => void;
const unchanged: Check = (after, before) => expect(after).toBe(before);
const active =
  (i: number): Check =>
  (after) =>
    expect(after.activeGroup).toBe(i);
const duelAt =
  (champ: number, challenger: number): Check =>
  (after) =>
    expect(after.duel).toEqual({ champ, challenger });
const kept =
  (gid: number, want: number[] | undefined): Check =>
  (after) =>
    expect(ids(after, gid)).toEqual(want);
const focus =
  (i: number | null): Check =>
  (after) =>
    expect(after.reviewFocus).toBe(i);
const shownIn =
  (id: number | null): Check =>
  (after) =>
    expect(after.lightboxPhoto?.id ?? null).toBe(id);
const both =
  (...checks: Check[]): Check =>
  (after, before) =>
    checks.forEach((c) => c(after, before));

describe("the key table: key × screen × state → transition", () => {
  const cases: [string, PageState, KeyPress, Check][] = [
    // The duel.
    ["← keeps the left photo against the next", main(), K("ArrowLeft"), duelAt(0, 2)],
    ["→ keeps the right photo, which moves left", main(), K("ArrowRight"), duelAt(1, 2)],
    ["↓ selects the next group", main(), K("ArrowDown"), active(1)],
    ["↑ on the first group does nothing", main(), K("ArrowUp"), unchanged],
    ["A keeps all and moves on", main(), K("a"), both(kept(0, [0, 1, 2]), active(1))],
    ["X keeps none", main(), K("X"), kept(0, [])],
    ["Z zooms", main(), K("z"), (s) => expect(s.zoom.level).toBe(2)],
    [
      "Control+Z undoes",
      main({ undoStack: [{ winners: new Map(), duel: { champ: 0, challenger: 1 }, activeGroup: 2 }] }),
      K("z", { ctrlKey: true }),
      active(2),
    ],
    ["Enter in a duel does nothing", main(), K("Enter"), unchanged],
    ["Space is no key of the table", main(), K(" "), unchanged],
    // The single view.
    [
      "Enter confirms a one-photo group",
      main({ activeGroup: 1 }),
      K("Enter"),
      both(kept(1, [10]), active(2)),
    ],
    [
      "← and → do nothing on an undecided one-photo group",
      main({ activeGroup: 1 }),
      K("ArrowRight"),
      unchanged,
    ],
    [
      "Enter re-opens the duel of a decided group",
      decided(),
      K("Enter"),
      both(kept(0, undefined), duelAt(0, 1)),
    ],
    [
      "→ shows the next kept photo",
      decided(),
      K("ArrowRight"),
      (s) => expect(s.keptShown).toEqual({ group: 0, index: 1 }),
    ],
    [
      "← from the first kept photo wraps to the last",
      decided(),
      K("ArrowLeft"),
      (s) => expect(s.keptShown).toEqual({ group: 0, index: 2 }),
    ],
    ["← on a group kept with one photo does nothing", decided({ activeGroup: 3 }), K("ArrowLeft"), unchanged],
    [
      "back on a decided group after a flip: its first kept photo again",
      decided({ activeGroup: 1, keptShown: { group: 0, index: 2 } }),
      K("ArrowUp"),
      (s) => expect(s.keptShown).toBeNull(),
    ],
    // Moving on and away.
    ["N goes to the next undecided group", decided(), K("n"), active(1)],
    [
      "N wraps to the top",
      decided({
        activeGroup: 2,
        winners: new Map([
          [1, []],
          [3, []],
        ]),
      }),
      K("N"),
      active(0),
    ],
    [
      "N stays when no other group is undecided",
      main({
        winners: new Map([
          [1, []],
          [2, []],
          [3, []],
        ]),
      }),
      K("n"),
      unchanged,
    ],
    [
      "R opens the review with no focus ring yet",
      main(),
      K("r"),
      both((s) => expect(s.screen).toBe("rejected"), focus(null)),
    ],
    ["F changes no state (the controller files)", main(), K("f"), unchanged],
    ["Control+F is the browser's, not the filing", main(), K("f", { ctrlKey: true }), unchanged],
    ["Control+R opens nothing", main(), K("r", { ctrlKey: true }), unchanged],
    ["Esc on the main screen does nothing", main(), K("Escape"), unchanged],
    ["? opens the keys overlay", main(), K("?", { shiftKey: true }), (s) => expect(s.keysHelp).toBe(true)],
    // The review.
    ["the first arrow puts the ring on the first cell", review(), K("ArrowDown"), focus(0)],
    ["→ moves the ring on", review({ reviewFocus: 0 }), K("ArrowRight"), focus(1)],
    ["→ stops at the last cell", review({ reviewFocus: 6 }), K("ArrowRight"), unchanged],
    ["↓ moves a row down", review({ reviewFocus: 1 }), K("ArrowDown"), focus(4)],
    ["↓ into a shorter last row goes to its last cell", review({ reviewFocus: 5 }), K("ArrowDown"), focus(6)],
    ["↓ in the last row stays", review({ reviewFocus: 6 }), K("ArrowDown"), unchanged],
    ["↑ in the first row stays", review({ reviewFocus: 2 }), K("ArrowUp"), unchanged],
    ["Enter opens the focused photo", review({ reviewFocus: 4 }), K("Enter"), shownIn(104)],
    ["Enter without a ring does nothing", review(), K("Enter"), unchanged],
    [
      "C recalls the focused photo; the ring stays on its place",
      review({ reviewFocus: 6 }),
      K("c"),
      both((s) => expect(s.recalled.map((p) => p.id)).toEqual([106]), focus(5)),
    ],
    ["Esc goes back to the main screen", review(), K("Escape"), (s) => expect(s.screen).toBe("main")],
    ["R in the review does nothing", review(), K("r"), unchanged],
    ["A in the review decides nothing", review(), K("a"), unchanged],
    // The lightbox.
    ["→ shows the next photo, the ring follows", lightbox(2), K("ArrowRight"), both(shownIn(103), focus(3))],
    ["← at the first photo stays", lightbox(0), K("ArrowLeft"), unchanged],
    [
      "C recalls the shown photo and closes",
      lightbox(3),
      K("C"),
      both(shownIn(null), (s) => expect(s.recalled.map((p) => p.id)).toEqual([103])),
    ],
    [
      "Esc closes the lightbox only",
      lightbox(3),
      K("Escape"),
      both(shownIn(null), (s) => expect(s.screen).toBe("rejected")),
    ],
    // The overlay takes only its own keys.
    ["? closes the overlay", main({ keysHelp: true }), K("?"), (s) => expect(s.keysHelp).toBe(false)],
    [
      "Esc closes the overlay and nothing else",
      lightbox(1, { keysHelp: true }),
      K("Escape"),
      both((s) => expect(s.keysHelp).toBe(false), shownIn(101)),
    ],
    ["an arrow behind the overlay does nothing", main({ keysHelp: true }), K("ArrowLeft"), unchanged],
    // Screens without keys.
    ["the welcome screen takes no keys", { ...main(), screen: "welcome" }, K("?"), unchanged],
    ["the scanning screen takes no keys", { ...main(), screen: "scanning" }, K("ArrowRight"), unchanged],
    // A filed folder: what decides does nothing, the rest works.
    ["filed: ← decides nothing", filed(main()), K("ArrowLeft"), unchanged],
    ["filed: A decides nothing", filed(main()), K("a"), unchanged],
    ["filed: Enter confirms nothing", filed(main({ activeGroup: 1 })), K("Enter"), unchanged],
    ["filed: Enter re-opens no duel", filed(decided()), K("Enter"), unchanged],
    [
      "filed: U undoes nothing",
      filed(main({ undoStack: [{ winners: new Map(), duel: { champ: 0, challenger: 1 }, activeGroup: 2 }] })),
      K("u"),
      unchanged,
    ],
    ["filed: C recalls nothing", filed(review({ reviewFocus: 0 })), K("c"), unchanged],
    [
      "filed: → still flips through the kept photos",
      filed(decided()),
      K("ArrowRight"),
      (s) => expect(s.keptShown?.index).toBe(1),
    ],
    ["filed: N still moves", filed(decided()), K("n"), active(1)],
    ["filed: Z still zooms", filed(main()), K("z"), (s) => expect(s.zoom.level).toBe(2)],
    ["filed: R still opens the review", filed(main()), K("r"), (s) => expect(s.screen).toBe("rejected")],
  ];

  it.each(cases)("%s", (_name, before, k, check) => {
    check(applyKey(before, k, { columns: 3 }), before);
  });

  it("F is the filing command on the main screen only", () => {
    expect(keyCommand("main", K("f"))).toBe("file");
    expect(keyCommand("main", K("F", { shiftKey: true }))).toBe("file");
    expect(keyCommand("review", K("f"))).toBeNull();
    expect(keyCommand(keyContext(main({ keysHelp: true })), K("f"))).toBeNull();
  });
});

describe("the keys overlay", () => {
  it("lists the key table, section by section, as the handler reads it", () => {
    const view = keysHelpView(zh);
    expect(view.title).toBe("快捷键");
    expect(view.sections.map((s) => [s.title, s.rows.map((r) => `${r.keys} ${r.does}`)])).toEqual([
      [
        "选片",
        [
          "← → 选左边 / 选右边；已定的组里翻看保留的照片",
          "↑ ↓ 上一组 / 下一组",
          "N 下一个未定的组（到底从头找）",
          "A 全要",
          "X 全不要",
          "B 两张都要：挑战者也保留，擂主接着比下一张",
          "K 1–9 按评分保留最好的 N 张，其余放弃（先按 K 再按数字）",
          "Enter 单张组：确认入选；已定的组：重新 PK",
          "Z 放大 1x → 2x → 4x",
          "1 · 中键 100 % 原图细节（两图同一处），再按关闭",
          "滚轮 在指针处放大 / 缩小",
          "L 锁定缩放和平移，换对手、换组都不变",
          "S 清晰度分布图：哪张更锐、锐在哪里",
          "E 人脸框：闭眼、脸部虚的标出来",
          "H · Shift+H 100 % 看下一张脸 / 上一张脸（两图同一人）",
          ", . 胶片条：上一张 / 下一张当挑战者",
          "P 钉住擂主，其他每张（含已放弃的）都能和它比",
          "M · Shift+点击 标记要并排对比的照片（最多 4 张）",
          "G 最多 4 张并排对比",
          "U · Ctrl+Z 撤销",
          "R 复核被筛掉的照片",
          "F 完成 · 归档（先确认）",
        ],
      ],
      [
        "并排对比",
        [
          "1–4 · 点图 这一格：留下 → 放弃 → 未定",
          "空格 · 中键 100 % 原图细节，每格同一处",
          "Esc · G 离开对比：有留下的就定组，否则剩下的继续对决",
        ],
      ],
      ["复核", ["← → ↑ ↓ 在照片间移动", "Enter 看大图", "C 召回选中的照片", "Esc 返回选片"]],
      ["大图", ["← → 上一张 / 下一张", "C 召回这张", "Esc 关闭大图"]],
      ["随时", ["? 打开 / 关闭本表（Esc 也可关闭）"]],
    ]);
  });
});
