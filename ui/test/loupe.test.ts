// The loupe, the wheel zoom, the zoom lock and the sharpness map, as page state.
import { describe, expect, it } from "vitest";
import { arenaViewModel, compareLine } from "../src/state/arenaView";
import { keepAll, pickSide, selectGroup, undo } from "../src/state/duel";
import { applyKey } from "../src/state/keys";
import {
  cropCovers,
  cropWanted,
  loupePointerMove,
  mostDifferentTile,
  parseCrop,
  parseSharpnessMap,
  pointerPoint,
  tileShades,
  wheelZoom,
  withCrop,
  withSharpnessMap,
  type Crop,
  type SharpnessMap,
} from "../src/state/loupe";
import type { PageState } from "../src/state/types";
import { en, zh } from "../src/texts";
import { mainWith } from "./fixtures";

const press = (s: PageState, key: string) => applyKey(s, { key });
const zoomedAt = (s: PageState): PageState => ({ ...s, zoom: { level: 4, tx: 120, ty: -40 } });

function mapWith(sharpest: number, value: number, rest = 1): SharpnessMap {
  const tiles = Array.from({ length: 64 }, () => rest);
  tiles[sharpest] = value;
  return { tiles, sharpest };
}

describe("zoom lock", () => {
  // Every way the pair changes: a duel step, the next group by a decision, another group, undo.
  const inGroup: [string, (s: PageState) => PageState][] = [
    ["a duel step", (s) => pickSide(s, "left")],
    ["undo", (s) => undo(pickSide(s, "right"))],
  ];
  const toGroup: [string, (s: PageState) => PageState][] = [
    ["a decision moving to the next group", keepAll],
    ["another group", (s) => selectGroup(s, 1)],
    ["the group key", (s) => press(s, "ArrowDown")],
  ];
  const changes = [...inGroup, ...toGroup];

  it.each(inGroup)("keeps zoom, pan and loupe through %s while locked", (_, change) => {
    let s = press(zoomedAt(mainWith([4, 3])), "l");
    s = { ...s, loupe: { cx: 0.3, cy: 0.7 } };
    const after = change(s);
    expect(after.zoom).toEqual({ level: 4, tx: 120, ty: -40 });
    expect(after.loupe).toEqual({ cx: 0.3, cy: 0.7 });
    expect(after.zoomLock).toBe(true);
  });

  // Another scene: the old spot would fall on background there.
  it.each(toGroup)(
    "through %s while locked, keeps the zoom and takes the point to the new group",
    (_, change) => {
      let s = press(zoomedAt(mainWith([4, 3])), "l");
      s = { ...s, loupe: { cx: 0.3, cy: 0.7 } };
      const after = change(s);
      expect(after.activeGroup).toBe(1);
      expect(after.zoom).toEqual({ level: 4, tx: 0, ty: 0 });
      expect(after.loupe).toEqual({ cx: 0.5, cy: 0.5 });
      expect(after.zoomLock).toBe(true);
    },
  );

  it.each(changes)("resets them through %s when not locked", (_, change) => {
    const s = { ...zoomedAt(mainWith([4, 3])), loupe: { cx: 0.3, cy: 0.7 } };
    const after = change(s);
    expect(after.zoom).toEqual({ level: 1, tx: 0, ty: 0 });
    expect(after.loupe).toBeNull();
  });

  it("holds through a whole burst and ends when L is pressed again, saying so in the hint line", () => {
    let s = press(zoomedAt(mainWith([4, 2])), "L");
    expect(arenaViewModel(s, zh)).toMatchObject({ hint: expect.stringContaining("缩放已锁定") });
    for (let step = 0; step < 3; step++) s = pickSide(s, "right");
    expect(s.activeGroup).toBe(1);
    expect(s.zoom.level).toBe(4);
    s = press(s, "l");
    expect(s.zoomLock).toBe(false);
    expect(arenaViewModel(s, zh)).toMatchObject({ hint: expect.not.stringContaining("缩放已锁定") });
    expect(pickSide(s, "left").zoom.level).toBe(1);
  });
});

describe("loupe", () => {
  it("key 1 opens it at the centre with 100 % in the hint line and closes it again", () => {
    let s = press(mainWith([3]), "1");
    expect(s.loupe).toEqual({ cx: 0.5, cy: 0.5 });
    expect(arenaViewModel(s, zh)).toMatchObject({ hint: expect.stringMatching(/^100 % · /) });
    s = press(s, "1");
    expect(s.loupe).toBeNull();
  });

  it("with the map shown, key 1 opens on the tile where the photos differ most", () => {
    let s = press(mainWith([2]), "s");
    s = withSharpnessMap(s, "/shoot/IMG_0.jpg", mapWith(9, 400, 10));
    s = withSharpnessMap(s, "/shoot/IMG_1.jpg", {
      tiles: mapWith(9, 380, 10).tiles.map((v, i) => (i === 50 ? 300 : v)),
      sharpest: 9,
    });
    s = press(s, "1");
    // Tile 50 is column 2, row 6: sharp on the right only.
    expect(s.loupe).toEqual({ cx: 2.5 / 8, cy: 6.5 / 8 });
  });

  it("a click under the loupe picks nothing; a drag moves the scene with the pointer", () => {
    let s = press(mainWith([3]), "1");
    expect(pickSide(s, "left")).not.toBe(s); // the keys still pick
    s = { ...s, drag: { x: 100, y: 100 } };
    s = loupePointerMove(s, 160, 40, 6000, 4000);
    expect(s.loupe!.cx).toBeCloseTo(0.5 - 60 / 6000);
    expect(s.loupe!.cy).toBeCloseTo(0.5 + 60 / 4000);
    expect(s.drag).toEqual({ x: 160, y: 40 });
  });

  it("places the region so the loupe's centre is at the box's centre, and asks again once a pan leaves it", () => {
    const crop: Crop = {
      path: "/c/d.jpg",
      x: 1800,
      y: 1200,
      width: 2400,
      height: 1600,
      full_width: 6000,
      full_height: 4000,
    };
    let s = withCrop({ ...mainWith([2]), loupe: { cx: 0.5, cy: 0.5 } }, "/shoot/IMG_0.jpg", crop);
    const view = arenaViewModel(s, zh);
    if (view.kind !== "duel") throw new Error("duel expected");
    expect(view.left.loupe).toMatchObject({ x: 1200, y: 800, width: 2400, height: 1600 });
    expect(view.right.loupe).toBeNull(); // its region has not come yet
    expect(cropWanted(s, "/shoot/IMG_0.jpg")).toBe(false);
    expect(cropWanted(s, "/shoot/IMG_1.jpg")).toBe(true);
    s = { ...s, loupe: { cx: 0.62, cy: 0.5 } };
    expect(cropWanted(s, "/shoot/IMG_0.jpg")).toBe(true);
    // At the border the box is covered as far as the photo reaches.
    expect(cropCovers({ ...crop, x: 0, y: 0 }, { cx: 0, cy: 0 }, 1200, 900)).toBe(true);
  });

  it("a middle click's point is the scene point under the pointer, zoom and pan included", () => {
    // A 3:2 picture contained in a 900 × 900 box is 900 × 600.
    expect(pointerPoint(0, 0, { level: 1, tx: 0, ty: 0 }, 900, 900, 1.5)).toEqual({ cx: 0.5, cy: 0.5 });
    expect(pointerPoint(-450, 300, { level: 1, tx: 0, ty: 0 }, 900, 900, 1.5)).toEqual({ cx: 0, cy: 1 });
    const p = pointerPoint(100, 50, { level: 2, tx: 100, ty: -50 }, 900, 900, 1.5);
    expect(p.cx).toBeCloseTo(0.5);
    expect(p.cy).toBeCloseTo(0.5 + 50 / 600);
  });
});

describe("wheel zoom", () => {
  it("zooms in and out by the Z levels around the point under the pointer", () => {
    let zoom = { level: 1 as const, tx: 0, ty: 0 };
    const at = (z: typeof zoom | ReturnType<typeof wheelZoom>, px: number, py: number) => [
      (px - z.tx) / z.level,
      (py - z.ty) / z.level,
    ];
    const before = at(zoom, 200, -100);
    const in1 = wheelZoom(zoom, -1, 200, -100);
    expect(in1.level).toBe(2);
    expect(at(in1, 200, -100)).toEqual(before);
    const in2 = wheelZoom(in1, -3, 200, -100);
    expect(in2.level).toBe(4);
    expect(at(in2, 200, -100)).toEqual(before);
    expect(wheelZoom(in2, -1, 0, 0)).toBe(in2); // no level above 4
    expect(wheelZoom(wheelZoom(in2, 1, 5, 5), 1, 5, 5)).toEqual((zoom = { level: 1, tx: 0, ty: 0 }));
  });
});

describe("sharpness map", () => {
  it("compares the sharpest tiles, within 10 % as the same", () => {
    const cases: [number, number, string, string][] = [
      [100, 210, "右图更锐 · 2.1 ×", "Right is sharper · 2.1 ×"],
      [330, 100, "左图更锐 · 3.3 ×", "Left is sharper · 3.3 ×"],
      [100, 109, "差不多", "About the same"],
      [109, 100, "差不多", "About the same"],
      [100, 111, "右图更锐 · 1.1 ×", "Right is sharper · 1.1 ×"],
    ];
    for (const [left, right, chinese, english] of cases) {
      expect(compareLine(mapWith(3, left), mapWith(60, right), zh)).toBe(chinese);
      expect(compareLine(mapWith(3, left), mapWith(60, right), en)).toBe(english);
    }
    expect(compareLine(mapWith(3, 100), undefined, zh)).toBe("");
  });

  it("shades both photos on one scale and finds the tile that differs most", () => {
    const left = mapWith(0, 200, 50),
      right = mapWith(63, 400, 50);
    expect(tileShades(left, right)[0]).toBeCloseTo(0.5);
    expect(tileShades(right, left)[63]).toBeCloseTo(1);
    expect(tileShades(left, right)[1]).toBeCloseTo(0.125);
    expect(mostDifferentTile(left, right)).toBe(63);
  });

  it("S shows the map over both photos and the comparison line under the duel", () => {
    let s = press(mainWith([2]), "S");
    expect(arenaViewModel(s, zh)).toMatchObject({ compare: "" });
    s = withSharpnessMap(s, "/shoot/IMG_0.jpg", mapWith(5, 100));
    s = withSharpnessMap(s, "/shoot/IMG_1.jpg", mapWith(6, 250));
    const view = arenaViewModel(s, zh);
    expect(view).toMatchObject({
      compare: "右图更锐 · 2.5 ×",
      left: { map: { sharpest: 5 } },
      right: { map: { sharpest: 6 } },
    });
    expect(arenaViewModel(press(s, "s"), zh)).toMatchObject({ compare: null, left: { map: null } });
  });

  it("reads only well-formed answers", () => {
    expect(parseSharpnessMap({ tiles: Array(64).fill(1), sharpest: 0 })).not.toBeNull();
    expect(parseSharpnessMap({ tiles: Array(63).fill(1), sharpest: 0 })).toBeNull();
    expect(parseSharpnessMap({ tiles: [...Array(63).fill(1), "x"], sharpest: 0 })).toBeNull();
    expect(
      parseCrop({ path: "/c.jpg", x: 0, y: 0, width: 1, height: 1, full_width: 2, full_height: 2 }),
    ).not.toBeNull();
    expect(parseCrop({ path: "/c.jpg", x: 0, y: 0, width: 1, height: 1 })).toBeNull();
    expect(parseCrop("error")).toBeNull();
  });
});
