// Orientation: the transforms that turn stored pixels upright, checked against the EXIF meaning of
// the eight values by moving the stored picture's corners through the CSS functions as a browser
// composes them; and the pan and zoom around the turn.
import { describe, expect, it } from "vitest";
import {
  isSideways,
  orientationOf,
  sidewaysFit,
  uprightTransform,
  zoomTransform,
  type Orientation,
} from "../src/state/orientation";

type Point = readonly [number, number];
/** A 2D affine map [a, b, c, d, e, f] as CSS matrix() writes it: x' = a x + c y + e, y' = b x + d y + f. */
type Affine = [number, number, number, number, number, number];

const compose = (m: Affine, n: Affine): Affine => [
  m[0] * n[0] + m[2] * n[1],
  m[1] * n[0] + m[3] * n[1],
  m[0] * n[2] + m[2] * n[3],
  m[1] * n[2] + m[3] * n[3],
  m[0] * n[4] + m[2] * n[5] + m[4],
  m[1] * n[4] + m[3] * n[5] + m[5],
];

/** A transform list as CSS applies it: the functions multiply left to right, so the rightmost
 *  one acts on the element first. Only what the page writes is understood. */
function cssTransform(text: string): Affine {
  let m: Affine = [1, 0, 0, 1, 0, 0];
  for (const [, name, args] of text.matchAll(/(\w+)\(([^)]*)\)/g)) {
    const v = args!.split(",").map((a) => parseFloat(a));
    let f: Affine;
    switch (name) {
      case "translate":
        f = [1, 0, 0, 1, v[0]!, v[1] ?? 0];
        break;
      case "scale":
        f = [v[0]!, 0, 0, v[1] ?? v[0]!, 0, 0];
        break;
      case "scaleX":
        f = [v[0]!, 0, 0, 1, 0, 0];
        break;
      case "scaleY":
        f = [1, 0, 0, v[0]!, 0, 0];
        break;
      case "rotate": {
        const r = (v[0]! * Math.PI) / 180;
        f = [Math.cos(r), Math.sin(r), -Math.sin(r), Math.cos(r), 0, 0];
        break;
      }
      default:
        throw new Error(`unexpected ${name}`);
    }
    m = compose(m, f);
  }
  return m;
}

const apply = (m: Affine, [x, y]: Point): Point => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];

// A stored picture 300 × 200, centred on the transform origin.
const W = 300;
const H = 200;
const corner = {
  TL: [-W / 2, -H / 2],
  TR: [W / 2, -H / 2],
  BR: [W / 2, H / 2],
  BL: [-W / 2, H / 2],
} as const;

// EXIF: which stored corner is the scene's top-left, and which edge of the scene the stored first
// row is.
const table: [Orientation, keyof typeof corner, "top" | "right" | "bottom" | "left"][] = [
  [1, "TL", "top"],
  [2, "TR", "top"],
  [3, "BR", "bottom"],
  [4, "BL", "bottom"],
  [5, "TL", "left"],
  [6, "BL", "right"],
  [7, "BR", "right"],
  [8, "TR", "left"],
];

const close = (p: Point, q: Point) => {
  expect(p[0]).toBeCloseTo(q[0], 6);
  expect(p[1]).toBeCloseTo(q[1], 6);
};

describe("turning a stored picture upright", () => {
  it.each(table)(
    "orientation %i: the stored %s corner ends top-left, the first row on the %s",
    (o, source, firstRow) => {
      const turn = cssTransform(uprightTransform(o));
      const [uw, uh] = isSideways(o) ? [H, W] : [W, H];
      close(apply(turn, corner[source]), [-uw / 2, -uh / 2]);
      // The middle of the stored first row lies on that edge of the upright picture.
      const edge: Record<typeof firstRow, Point> = {
        top: [0, -uh / 2],
        right: [uw / 2, 0],
        bottom: [0, uh / 2],
        left: [-uw / 2, 0],
      };
      close(apply(turn, [0, -H / 2]), edge[firstRow]);
    },
  );

  it.each(table)(
    "orientation %i: a pan moves the picture with the pointer and the zoom keeps the scene's centre",
    (o, source) => {
      const zoom = { level: 2 as const, tx: 30, ty: -20 };
      const shown = cssTransform(zoomTransform(zoom, o));
      const [uw, uh] = isSideways(o) ? [H, W] : [W, H];
      // The scene's top-left lands at pan + level × its upright place, for every orientation, so
      // two photos of a duel show the same point of their scenes at the same spot.
      close(apply(shown, corner[source]), [30 - uw, -20 - uh]);
      close(apply(shown, [0, 0]), [30, -20]);
      const dragged = cssTransform(zoomTransform({ ...zoom, tx: 30 + 40, ty: -20 + 15 }, o));
      close(apply(dragged, corner[source]), [30 - uw + 40, -20 - uh + 15]);
    },
  );

  it("writes the pan and zoom of an upright photo alone", () => {
    expect(zoomTransform({ level: 4, tx: -60, ty: 0 }, 1)).toBe("translate(-60px, 0px) scale(4)");
    expect(uprightTransform(1)).toBe("");
  });

  it.each([
    [6, 6],
    [1, 1],
    [8, 8],
    [0, 1],
    [9, 1],
    [2.5, 1],
    ["6", 1],
    [null, 1],
    [undefined, 1],
  ] as const)("a record's orientation %o shows as %i", (value, shown) => {
    expect(orientationOf(value)).toBe(shown);
  });
});

describe("a sideways picture at its own size", () => {
  it.each([
    [4000, 3000],
    [640, 427],
    [300, 500],
  ])("the turned %i × %i picture fills its upright frame", (w, h) => {
    const fit = sidewaysFit(w, h, "100cqw", "100cqh");
    const [aw, ah] = fit.frame.aspectRatio.split(" / ").map(Number) as [number, number];
    expect(aw / ah).toBeCloseTo(h / w, 9);
    // Any frame width; its height follows from the upright shape.
    const frameW = 500;
    const frameH = frameW * (ah / aw);
    const pictureW = (parseFloat(fit.picture.width) / 100) * frameW;
    const pictureH = (parseFloat(fit.picture.height) / 100) * frameH;
    // Turned a quarter, the picture's width runs along the frame's height and back.
    expect(pictureW).toBeCloseTo(frameH, 6);
    expect(pictureH).toBeCloseTo(frameW, 6);
    expect(fit.frame.width).toBe(`min(${h}px, 100cqw, calc(100cqh * ${h / w}))`);
  });
});
