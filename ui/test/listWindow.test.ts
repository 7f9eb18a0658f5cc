// Windowing of the long lists: the items drawn for a scroll position, the padding that stands for
// the rest (so the scroll bar tells the whole list), and the scroll that brings an item into view.
import { describe, expect, it } from "vitest";
import {
  listWindow,
  OVERSCAN_ROWS,
  scrollToShow,
  UNMEASURED_ROWS,
  type ListLayout,
} from "../src/state/listWindow";

/** The side panel's list: 6,000 groups, one a row, 52 px apart. */
const groups: ListLayout = { count: 6000, columns: 1, stride: 52, offset: 0 };
/** The review grid: 5,000 cells, four a row, 230 px apart, below 16 px of padding. */
const grid: ListLayout = { count: 5000, columns: 4, stride: 230, offset: 16 };

describe("the items drawn", () => {
  it.each<[string, ListLayout, number, number, [number, number]]>([
    ["the top of the list", groups, 0, 600, [0, 12 + OVERSCAN_ROWS]],
    [
      "the middle, with rows above and below",
      groups,
      52 * 3000,
      600,
      [3000 - OVERSCAN_ROWS, 3012 + OVERSCAN_ROWS],
    ],
    ["half a row scrolled", groups, 52 * 100 + 26, 600, [100 - OVERSCAN_ROWS, 113 + OVERSCAN_ROWS]],
    ["the bottom", groups, 52 * 6000 - 600, 600, [6000 - 12 - OVERSCAN_ROWS, 6000]],
    [
      "a grid's rows, whole rows at a time",
      grid,
      16 + 230 * 100,
      700,
      [4 * (100 - OVERSCAN_ROWS), 4 * (104 + OVERSCAN_ROWS)],
    ],
    ["the grid's last row, part full", grid, 16 + 230 * 1250, 700, [4 * (1250 - OVERSCAN_ROWS), 5000]],
  ])("%s", (_, layout, top, height, [first, end]) => {
    const w = listWindow(layout, { top, height });
    expect([w.first, w.end]).toEqual([first, end]);
    // Padding and drawn rows together are the whole list: the scroll bar does not jump.
    const rows = Math.ceil(layout.count / layout.columns);
    const drawnRows = Math.ceil((w.end - w.first) / layout.columns);
    expect(w.before + drawnRows * layout.stride + w.after).toBe(rows * layout.stride);
    expect(w.before).toBe((w.first / layout.columns) * layout.stride);
  });

  it("draws a screenful whatever the length of the list", () => {
    const small = listWindow({ ...groups, count: 6000 }, { top: 52 * 2000, height: 800 });
    const large = listWindow({ ...groups, count: 600_000 }, { top: 52 * 200_000, height: 800 });
    expect(small.end - small.first).toBe(large.end - large.first);
    expect(small.end - small.first).toBeLessThan(40);
  });

  it.each<[string, ListLayout, number, [number, number]]>([
    ["a list shorter than the view: all of it", { ...groups, count: 5 }, 0, [0, 5]],
    ["an empty list: nothing", { ...groups, count: 0 }, 0, [0, 0]],
    [
      "a list that shrank under its scroll position: its last rows",
      { ...groups, count: 10 },
      52 * 500,
      [9, 10],
    ],
    ["rows not measured yet: the first rows", { ...groups, stride: 0 }, 52 * 500, [0, UNMEASURED_ROWS]],
  ])("%s", (_, layout, top, [first, end]) => {
    const w = listWindow(layout, { top, height: 600 });
    expect([w.first, w.end]).toEqual([first, end]);
  });
});

describe("scrolling an item into view", () => {
  const view = { top: 52 * 100, height: 520 }; // rows 100 to 109 in view

  it.each<[string, number, number | null]>([
    ["an item in view: no scroll", 105, null],
    ["the first row in view: no scroll", 100, null],
    ["the next row below: the least scroll that shows it whole", 110, 52 * 110 + 50 - 520],
    ["a row far below: it becomes the bottom row", 4000, 52 * 4000 + 50 - 520],
    ["the row just above: it becomes the top row", 99, 52 * 99],
    ["the first item: the top of the list", 0, 0],
    ["an item past the end: nothing", 6000, null],
  ])("%s", (_, index, target) => {
    expect(scrollToShow(index, groups, view, 50)).toBe(target);
  });

  it("in a grid, by the item's row, below the grid's padding", () => {
    expect(scrollToShow(4 * 50 + 3, grid, { top: 0, height: 700 }, 216)).toBe(16 + 230 * 50 + 216 - 700);
    expect(scrollToShow(2, grid, { top: 5000, height: 700 }, 216)).toBe(16);
  });

  it("a row taller than the view shows its top", () => {
    expect(scrollToShow(3, grid, { top: 0, height: 100 }, 216)).toBe(16);
    expect(scrollToShow(3, grid, { top: 16, height: 100 }, 216)).toBeNull();
  });
});

describe("scroll positions in whole pixels", () => {
  it("round towards the row, so none of it is cut off", () => {
    const fractional: ListLayout = { count: 100, columns: 4, stride: 243.4, offset: 16 };
    const below = scrollToShow(4 * 10, fractional, { top: 0, height: 700 }, 229.4)!;
    expect(Number.isInteger(below)).toBe(true);
    expect(below + 700).toBeGreaterThanOrEqual(16 + 243.4 * 10 + 229.4);
    const above = scrollToShow(4 * 3, fractional, { top: 5000, height: 700 }, 229.4)!;
    expect(Number.isInteger(above)).toBe(true);
    expect(above).toBeLessThanOrEqual(16 + 243.4 * 3);
  });
});

describe("a margin around the item", () => {
  it("is brought into view with it, and stops at the top of the list", () => {
    expect(scrollToShow(110, groups, { top: 52 * 100, height: 520 }, 50, 6)).toBe(52 * 110 + 50 + 6 - 520);
    expect(scrollToShow(99, groups, { top: 52 * 100, height: 520 }, 50, 6)).toBe(52 * 99 - 6);
    expect(scrollToShow(0, groups, { top: 52 * 100, height: 520 }, 50, 6)).toBe(0);
    // In view but for its margin: moved by the margin.
    expect(scrollToShow(109, groups, { top: 52 * 100, height: 520 }, 50, 6)).toBe(52 * 109 + 56 - 520);
  });
});
