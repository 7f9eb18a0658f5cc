// Showing photos upright. The cache holds every picture as the camera stored its pixels; the
// record's `orientation` (the EXIF values 1 to 8) says how to turn them for viewing. The page turns
// each picture with a CSS transform about its centre:
//
//   value  stored pixels are …                      turned for viewing by
//   1      upright                                  nothing
//   2      mirrored left to right                   scaleX(-1)
//   3      upside down                              rotate(180deg)
//   4      mirrored top to bottom                   scaleY(-1)
//   5      mirrored across the main diagonal        rotate(-90deg) scaleX(-1)
//   6      turned a quarter to the left             rotate(90deg)
//   7      mirrored across the other diagonal       rotate(90deg) scaleX(-1)
//   8      turned a quarter to the right            rotate(-90deg)
//
// For 5 to 8 the upright picture is as wide as the stored one is tall, so the element is laid out
// with width and height swapped before the turn (see "sideways" in the style sheet).
//
// Zoom and pan go outside the turn: "translate(pan) scale(level) <turn>". The pan is therefore in
// screen pixels, so a drag moves every picture the way the pointer moves, and the zoom scales the
// upright picture about its centre, so the two sides of a duel zoom on the same point of the scene
// whatever their orientations.
import type { Zoom } from "./types";

export type Orientation = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

const TURNS: Readonly<Record<Orientation, string>> = {
  1: "",
  2: "scaleX(-1)",
  3: "rotate(180deg)",
  4: "scaleY(-1)",
  5: "rotate(-90deg) scaleX(-1)",
  6: "rotate(90deg)",
  7: "rotate(90deg) scaleX(-1)",
  8: "rotate(-90deg)",
};

/** A record's orientation; anything but a whole number from 1 to 8 (a record of an older core
 *  that sends none) shows the picture as stored. */
export function orientationOf(value: unknown): Orientation {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 8
    ? (value as Orientation)
    : 1;
}

/** Whether the upright picture is as wide as the stored one is tall. */
export function isSideways(o: Orientation): boolean {
  return o >= 5;
}

/** The transform that turns the stored picture upright about its centre; "" for none. */
export function uprightTransform(o: Orientation): string {
  return TURNS[o];
}

/** The transform of a duel picture: the shared pan and zoom applied to the upright picture. */
export function zoomTransform(zoom: Zoom, o: Orientation): string {
  const panZoom = `translate(${zoom.tx}px, ${zoom.ty}px) scale(${zoom.level})`;
  return o === 1 ? panZoom : `${panZoom} ${TURNS[o]}`;
}

/** Layout of a sideways picture shown at its own size (at most the room given): the frame has the
 *  upright size, and the picture inside it, centred and turned, the stored size. `maxWidth` and
 *  `maxHeight` are CSS lengths of the room; `width` × `height` are the stored pixels. */
export function sidewaysFit(width: number, height: number, maxWidth: string, maxHeight: string) {
  const upright = height / width;
  return {
    frame: {
      width: `min(${height}px, ${maxWidth}, calc(${maxHeight} * ${upright}))`,
      aspectRatio: `${height} / ${width}`,
    },
    picture: { width: `${(100 * width) / height}%`, height: `${(100 * height) / width}%` },
  };
}
