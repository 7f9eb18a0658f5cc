// Where a locked loupe goes in a new group: the first frame's leftmost face, else its sharpest
// tile, else the middle.
import { describe, expect, it } from "vitest";
import { subjectOf, viewOnArrival } from "../src/state/arrival";
import { groupKey, type PhotoFaces } from "../src/state/faces";
import { groupList } from "../src/state/groups";
import type { SharpnessMap } from "../src/state/loupe";
import type { PageState } from "../src/state/types";
import { mainWith } from "./fixtures";

const face = (x: number, y: number) => ({
  box: [x, y, 0.1, 0.2] as const,
  eyes: "open" as const,
  person: 0,
  soft: false,
});

/** Group 1 of a two-group shoot, with its first frame's faces and sharpness map as given. */
function withKnown(faces: PhotoFaces | null, map: SharpnessMap | null): PageState {
  const s = mainWith([2, 3]);
  const g = groupList(s)[1]!;
  const first = g.photos[0]!;
  const byGroup = new Map(s.faces.byGroup);
  if (faces) byGroup.set(g.id, { key: groupKey(g), photos: new Map([[first.path, faces]]) });
  const sharpMaps = new Map(s.sharpMaps);
  if (map) sharpMaps.set(first.path, map);
  return { ...s, faces: { ...s.faces, byGroup }, sharpMaps };
}

const map: SharpnessMap = { tiles: Array<number>(64).fill(1), sharpest: 8 * 6 + 1 };

describe("the subject of a group", () => {
  it.each<[string, PhotoFaces | null, SharpnessMap | null, { cx: number; cy: number }]>([
    [
      "its leftmost face",
      { width: 10, height: 10, faces: [face(0.2, 0.1), face(0.6, 0.1)] },
      map,
      { cx: 0.25, cy: 0.2 },
    ],
    ["its sharpest tile without faces", null, map, { cx: 1.5 / 8, cy: 6.5 / 8 }],
    [
      "its sharpest tile when nobody is in it",
      { width: 10, height: 10, faces: [] },
      map,
      { cx: 1.5 / 8, cy: 6.5 / 8 },
    ],
    ["the middle when nothing is known", null, null, { cx: 0.5, cy: 0.5 }],
  ])("is %s", (_, faces, sharp, point) => {
    const s = withKnown(faces, sharp);
    const subject = subjectOf(s, groupList(s)[1]!);
    expect(subject.cx).toBeCloseTo(point.cx, 9);
    expect(subject.cy).toBeCloseTo(point.cy, 9);
  });

  it("is where the locked loupe lands, and an unlocked or closed loupe stays off", () => {
    const s = withKnown({ width: 10, height: 10, faces: [face(0.2, 0.1)] }, null);
    const locked = { ...s, zoomLock: true, loupe: { cx: 0.9, cy: 0.9 } };
    expect(viewOnArrival(locked, 1).loupe).toEqual({ cx: 0.25, cy: 0.2 });
    expect(viewOnArrival({ ...locked, loupe: null }, 1).loupe).toBeNull();
    expect(viewOnArrival({ ...locked, zoomLock: false }, 1).loupe).toBeNull();
    // The same group: nothing moves.
    expect(viewOnArrival(locked, 0).loupe).toEqual({ cx: 0.9, cy: 0.9 });
  });
});
