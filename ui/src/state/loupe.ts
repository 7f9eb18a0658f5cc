// Looking closely: the 100 % loupe, the wheel zoom at the pointer, the zoom lock and the
// sharpness map of the duel.
//
// The loupe shows both sides of the duel at full resolution around one point of the upright
// scene, given as fractions 0..1 of its width and height, so the two photos show the same place
// whatever their sizes and orientations. The core cuts the region (`detail_crop`); the page keeps
// the latest region of each photo and asks for the next one when a pan leaves the part it holds.
//
// The lock keeps zoom, pan and loupe through duel steps and group changes (they are otherwise
// reset at every step), until L is pressed again.
//
// The sharpness map shades the 8 × 8 tiles of both photos on one scale (the larger of the two
// photos' sharpest tiles is full shade), outlines each photo's sharpest tile and compares the two
// sharpest tiles in one line.
import { INITIAL_ZOOM } from "./initial";
import type { PageState, Photo, Zoom, ZoomLevel } from "./types";

/** A region of an upright original at full resolution, as `detail_crop` answers it. */
export interface Crop {
  path: string;
  x: number;
  y: number;
  width: number;
  height: number;
  full_width: number;
  full_height: number;
}

/** The tile sharpness of one photo, as `sharpness_map` answers it. */
export interface SharpnessMap {
  tiles: number[];
  sharpest: number;
}

/** The loupe's centre in the upright scene, as fractions of its width and height. */
export interface Loupe {
  cx: number;
  cy: number;
}

/** Within this ratio the two sharpest tiles count as equally sharp. */
export const SAME_SHARPNESS_RATIO = 1.1;
/** Tiles per side of the sharpness map. */
export const MAP_TILES = 8;

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** Zoom, pan and loupe after a duel step or group change: kept while locked, reset otherwise. */
export function viewAfterStep(s: PageState): Pick<PageState, "zoom" | "loupe"> {
  return s.zoomLock ? { zoom: s.zoom, loupe: s.loupe } : { zoom: INITIAL_ZOOM, loupe: null };
}

export function toggleZoomLock(s: PageState): PageState {
  return { ...s, zoomLock: !s.zoomLock };
}

/** Key 1 or a middle click: the loupe at the given point (the centre when none), or off. With the
 *  map shown and no point given, it opens on the tile where the two photos differ most. */
export function toggleLoupe(
  s: PageState,
  at?: Loupe,
  maps?: [SharpnessMap | undefined, SharpnessMap | undefined],
): PageState {
  if (s.loupe) return { ...s, loupe: null, drag: null };
  let point = at ?? { cx: 0.5, cy: 0.5 };
  if (!at && s.sharpMap && maps?.[0] && maps[1]) point = tileCentre(mostDifferentTile(maps[0], maps[1]));
  return { ...s, loupe: { cx: clamp01(point.cx), cy: clamp01(point.cy) }, drag: null };
}

/** Pans the loupe by a pointer move of (dx, dy) screen pixels over a photo `fullWidth` ×
 *  `fullHeight` pixels large: the scene follows the pointer. */
export function panLoupe(loupe: Loupe, dx: number, dy: number, fullWidth: number, fullHeight: number): Loupe {
  return { cx: clamp01(loupe.cx - dx / fullWidth), cy: clamp01(loupe.cy - dy / fullHeight) };
}

/** Whether a box of boxWidth × boxHeight around the loupe's centre lies within the crop (as far
 *  as the photo reaches): when it does not, the next region is wanted. */
export function cropCovers(crop: Crop, loupe: Loupe, boxWidth: number, boxHeight: number): boolean {
  const cx = loupe.cx * crop.full_width,
    cy = loupe.cy * crop.full_height;
  const left = Math.max(0, cx - boxWidth / 2),
    right = Math.min(crop.full_width, cx + boxWidth / 2);
  const top = Math.max(0, cy - boxHeight / 2),
    bottom = Math.min(crop.full_height, cy + boxHeight / 2);
  return left >= crop.x && top >= crop.y && right <= crop.x + crop.width && bottom <= crop.y + crop.height;
}

const WHEEL_LEVELS: readonly ZoomLevel[] = [1, 2, 4];

/** One wheel notch at (px, py), the pointer relative to the centre of the zoom box: the next level
 *  up (`direction` < 0, the wheel turned away) or down, with the pan moved so that the point of
 *  the scene under the pointer stays under it. Level 1 has no pan. */
export function wheelZoom(zoom: Zoom, direction: number, px: number, py: number): Zoom {
  const index = WHEEL_LEVELS.indexOf(zoom.level);
  const next =
    WHEEL_LEVELS[Math.min(WHEEL_LEVELS.length - 1, Math.max(0, index + (direction < 0 ? 1 : -1)))]!;
  if (next === zoom.level) return zoom;
  if (next === 1) return INITIAL_ZOOM;
  // The scene point under the pointer, in unzoomed box pixels from the centre, stays put.
  const qx = (px - zoom.tx) / zoom.level,
    qy = (py - zoom.ty) / zoom.level;
  return { level: next, tx: px - next * qx, ty: py - next * qy };
}

export function toggleSharpMap(s: PageState): PageState {
  return { ...s, sharpMap: !s.sharpMap };
}

/** Shade of every tile of a photo, 0..1, on the scale of both photos' sharpest tile. */
export function tileShades(map: SharpnessMap, other: SharpnessMap | undefined): number[] {
  const top = Math.max(...map.tiles, ...(other?.tiles ?? []), 0);
  return map.tiles.map((v) => (top > 0 ? Math.max(0, v) / top : 0));
}

/** The tile where the two photos' shades differ most (the first of equal ones). */
export function mostDifferentTile(left: SharpnessMap, right: SharpnessMap): number {
  const a = tileShades(left, right),
    b = tileShades(right, left);
  let best = 0;
  for (let i = 1; i < a.length; i++) if (Math.abs(a[i]! - b[i]!) > Math.abs(a[best]! - b[best]!)) best = i;
  return best;
}

export function tileCentre(index: number): Loupe {
  return {
    cx: ((index % MAP_TILES) + 0.5) / MAP_TILES,
    cy: (Math.floor(index / MAP_TILES) + 0.5) / MAP_TILES,
  };
}

export type SharperSide = "left" | "right" | "same";

/** Which photo's sharpest tile is sharper, and by how many times. */
export function compareSharpness(
  left: SharpnessMap,
  right: SharpnessMap,
): { side: SharperSide; ratio: number } {
  const a = Math.max(0, left.tiles[left.sharpest] ?? 0),
    b = Math.max(0, right.tiles[right.sharpest] ?? 0);
  const high = Math.max(a, b),
    low = Math.min(a, b);
  const ratio = low > 0 ? high / low : high > 0 ? Infinity : 1;
  if (ratio < SAME_SHARPNESS_RATIO) return { side: "same", ratio };
  return { side: a > b ? "left" : "right", ratio };
}

/** The upright scene's point under a pointer at (px, py) from the centre of a zoom box of
 *  boxWidth × boxHeight showing, contained and zoomed by `zoom`, a picture of upright aspect
 *  `aspect` (width / height). */
export function pointerPoint(
  px: number,
  py: number,
  zoom: Zoom,
  boxWidth: number,
  boxHeight: number,
  aspect: number,
): Loupe {
  const shownWidth = Math.min(boxWidth, boxHeight * aspect);
  const shownHeight = shownWidth / aspect;
  const qx = (px - zoom.tx) / zoom.level,
    qy = (py - zoom.ty) / zoom.level;
  return { cx: clamp01(qx / shownWidth + 0.5), cy: clamp01(qy / shownHeight + 0.5) };
}

/** A pointer move of the loupe's drag: the scene follows the pointer on a photo of
 *  fullWidth × fullHeight pixels; the drag remembers the pointer. */
export function loupePointerMove(
  s: PageState,
  x: number,
  y: number,
  fullWidth: number,
  fullHeight: number,
): PageState {
  if (!s.drag || !s.loupe) return s;
  return {
    ...s,
    loupe: panLoupe(s.loupe, x - s.drag.x, y - s.drag.y, fullWidth, fullHeight),
    drag: { x, y },
  };
}

/** The answer of `detail_crop`, or null when it is not one. */
export function parseCrop(answer: unknown): Crop | null {
  if (answer === null || typeof answer !== "object") return null;
  const a = answer as Record<string, unknown>;
  const keys = ["x", "y", "width", "height", "full_width", "full_height"] as const;
  if (typeof a.path !== "string" || keys.some((k) => typeof a[k] !== "number")) return null;
  return a as unknown as Crop;
}

/** The answer of `sharpness_map`, or null when it is not one. */
export function parseSharpnessMap(answer: unknown): SharpnessMap | null {
  if (answer === null || typeof answer !== "object") return null;
  const a = answer as Record<string, unknown>;
  if (!Array.isArray(a.tiles) || a.tiles.length !== MAP_TILES * MAP_TILES || typeof a.sharpest !== "number")
    return null;
  if (a.tiles.some((v) => typeof v !== "number")) return null;
  return { tiles: a.tiles as number[], sharpest: a.sharpest };
}

/** Crops and maps kept in the page: those of the last few photos are enough. */
export const LOUPE_KEPT = 32;

function keep<T>(map: ReadonlyMap<string, T>, path: string, value: T): Map<string, T> {
  const next = new Map(map);
  next.delete(path);
  next.set(path, value);
  while (next.size > LOUPE_KEPT) next.delete(next.keys().next().value!);
  return next;
}

export function withCrop(s: PageState, path: string, crop: Crop | null): PageState {
  return crop ? { ...s, crops: keep(s.crops, path, crop) } : s;
}

export function withSharpnessMap(s: PageState, path: string, map: SharpnessMap | null): PageState {
  return { ...s, sharpMaps: keep(s.sharpMaps, path, map) };
}

/** The region asked for around the loupe's centre, and the part of it the box is taken to show:
 *  a new region is asked for once a pan leaves that part. */
export const LOUPE_REGION = { width: 2400, height: 1600 } as const;
export const LOUPE_VIEW = { width: 1200, height: 900 } as const;

/** Whether `path` needs a new region for the loupe as it stands. */
export function cropWanted(s: PageState, path: string): boolean {
  if (!s.loupe) return false;
  const crop = s.crops.get(path);
  return !crop || !cropCovers(crop, s.loupe, LOUPE_VIEW.width, LOUPE_VIEW.height);
}

/** The loupe's region of a photo as drawn: the crop, and where the loupe's centre lies in it
 *  (picture pixels). */
export interface LoupeRegion {
  path: string;
  x: number;
  y: number;
  width: number;
  height: number;
  fullWidth: number;
  fullHeight: number;
}

/** The region to draw for `p` under the loupe; null while the loupe is off or its region has not
 *  come yet. */
export function loupeRegion(s: PageState, p: Photo): LoupeRegion | null {
  const crop = s.loupe && s.crops.get(p.path);
  if (!s.loupe || !crop) return null;
  const x = s.loupe.cx * crop.full_width - crop.x,
    y = s.loupe.cy * crop.full_height - crop.y;
  return {
    path: crop.path,
    x,
    y,
    width: crop.width,
    height: crop.height,
    fullWidth: crop.full_width,
    fullHeight: crop.full_height,
  };
}
