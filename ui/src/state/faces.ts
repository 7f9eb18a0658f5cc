// People in the photos: the answers of `group_faces` kept per group, the background queue that
// asks for them, the short line under a photo, the boxes drawn over it (key E) and the loupe's
// steps from face to face (key H).
//
// Working out faces costs the core a decode per photo, so the page asks one group at a time and
// never waits for an answer: the group on screen first, then the groups after it in list order,
// then those before it. Moving to another group, a new batch of groups and the scan's result start
// the walk again from the group on screen; groups already answered are passed over. An answer is
// kept with the photos it was asked for, so a group whose photos changed (a regrouping, a recall)
// is asked again and a late answer about its old photos is never shown.
//
// A core without faces rejects the question: the first rejection, or an answer that is not one,
// stops the queue for the run, and the page shows no faces at all (a core that cannot answer one
// group cannot answer the next, and asking each group in turn would only keep it busy). A photo
// the core cannot read answers an empty face list, which is an answer.
import type { Texts } from "../texts";
import { arenaView } from "./arenaView";
import { groupList } from "./groups";
import type { Loupe } from "./loupe";
import type { Group, PageState, Photo, ScanResult } from "./types";

export type Eyes = "open" | "closed" | "unsure";

/** One face; `box` is x, y, width, height as fractions of the upright picture. */
export interface Face {
  box: readonly [number, number, number, number];
  eyes: Eyes;
  /** The same person across the frames of a group; null in an answer about one photo. */
  person: number | null;
  /** Well below that person's sharpest frame. */
  soft: boolean;
}

/** The faces of one photo, left to right, and the size of its upright picture. */
export interface PhotoFaces {
  width: number;
  height: number;
  faces: readonly Face[];
}

/** The answer about one group: `key` names the photos asked. */
export interface GroupFaces {
  key: string;
  photos: ReadonlyMap<string, PhotoFaces>;
}

/** One question of the queue. */
export interface FacesAsk {
  group: number;
  key: string;
  paths: string[];
}

/** Where the walk through the groups stands: it started at group `active` of the list made from
 *  `scan` and `recalled`, and has passed `step` groups after it (-1: not even that group). */
interface Walk {
  scan: ScanResult | null;
  recalled: readonly Photo[];
  active: number;
  step: number;
}

export interface FacesState {
  byGroup: ReadonlyMap<number, GroupFaces>;
  /** The question on its way; one at a time. */
  asking: FacesAsk | null;
  walk: Walk | null;
  /** The core rejected a question or answered something else: no more are asked in this run. */
  off: boolean;
  /** Answers of `faces` for single photos outside the groups (the review's large view), by path. */
  single: ReadonlyMap<string, PhotoFaces | null>;
  /** Face boxes over the duel's photos (key E). */
  boxes: boolean;
  /** The person the loupe was last taken to (key H). */
  person: number | null;
}

export const NO_FACES: FacesState = {
  byGroup: new Map(),
  asking: null,
  walk: null,
  off: false,
  single: new Map(),
  boxes: false,
  person: null,
};

/** A new run asks everything anew; the boxes stay as the user set them. */
export function facesAfterRun(f: FacesState): FacesState {
  return { ...NO_FACES, boxes: f.boxes };
}

const keys = new WeakMap<Group, string>();

/** What names a group's photos, for telling whether an answer is about them. */
export function groupKey(g: Group): string {
  let key = keys.get(g);
  if (key === undefined) {
    key = g.photos.map((p) => p.path).join("\n");
    keys.set(g, key);
  }
  return key;
}

/** The answer about `g` as its photos are now, or undefined. */
export function facesOfGroup(f: Pick<FacesState, "byGroup">, g: Group): GroupFaces | undefined {
  const entry = f.byGroup.get(g.id);
  return entry && entry.key === groupKey(g) ? entry : undefined;
}

/** The faces of `photo` of group `g`, or undefined while unknown. */
export function facesOfPhoto(f: FacesState, g: Group, photo: Photo): PhotoFaces | undefined {
  return facesOfGroup(f, g)?.photos.get(photo.path);
}

/** The next question of the queue, with the state that records it as asked (the walk moved on);
 *  no question while one is on its way. Cheap when there is nothing to ask: the walk remembers
 *  how far it got. */
export function nextFacesAsk(s: PageState): { faces: FacesState; ask: FacesAsk | null } {
  const f = s.faces;
  if (f.asking || f.off || !s.scan) return { faces: f, ask: null };
  const w = f.walk;
  const fresh = !w || w.scan !== s.scan || w.recalled !== s.recalled || w.active !== s.activeGroup;
  const walk: Walk = fresh ? { scan: s.scan, recalled: s.recalled, active: s.activeGroup, step: -1 } : w;
  const list = groupList(s);
  const n = list.length;
  for (let step = walk.step; step < n - 1; step++) {
    const g = list[step < 0 ? walk.active : (walk.active + 1 + step) % n];
    if (!g || g.photos.length === 0 || facesOfGroup(f, g)) continue;
    const ask = { group: g.id, key: groupKey(g), paths: g.photos.map((p) => p.path) };
    return { faces: { ...f, walk: { ...walk, step }, asking: ask }, ask };
  }
  const done = Math.max(walk.step, n - 1);
  return { faces: fresh || done !== walk.step ? { ...f, walk: { ...walk, step: done } } : f, ask: null };
}

/** What came back for `ask`: the photos' faces, or null when the core refused the question or
 *  answered something else. An answer to a question of an earlier run changes nothing. */
export function facesAnswered(
  s: PageState,
  ask: FacesAsk,
  answer: ReadonlyMap<string, PhotoFaces> | null,
): PageState {
  if (s.faces.asking !== ask) return s;
  if (answer === null) return { ...s, faces: { ...s.faces, asking: null, off: true } };
  const byGroup = new Map(s.faces.byGroup);
  byGroup.set(ask.group, { key: ask.key, photos: answer });
  return { ...s, faces: { ...s.faces, asking: null, byGroup } };
}

/** Single-photo answers kept; the core keeps its own. */
export const SINGLE_FACES_KEPT = 64;

export function withSingleFaces(s: PageState, path: string, faces: PhotoFaces | null): PageState {
  const next = new Map(s.faces.single);
  next.delete(path);
  next.set(path, faces);
  while (next.size > SINGLE_FACES_KEPT) next.delete(next.keys().next().value!);
  return { ...s, faces: { ...s.faces, single: next } };
}

const isFraction = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

function parseFace(v: unknown): Face | null {
  if (v === null || typeof v !== "object") return null;
  const a = v as Record<string, unknown>;
  if (!Array.isArray(a.box) || a.box.length !== 4 || !a.box.every(isFraction)) return null;
  const [x, y, w, h] = (a.box as number[]).map(clamp01) as [number, number, number, number];
  return {
    box: [x, y, Math.min(w, 1 - x), Math.min(h, 1 - y)],
    eyes: a.eyes === "open" || a.eyes === "closed" ? a.eyes : "unsure",
    person: typeof a.person === "number" && Number.isInteger(a.person) ? a.person : null,
    soft: a.soft === true,
  };
}

/** One photo's answer ({width, height, faces}), or null when it is not one. Faces that are not
 *  faces are left out. */
export function parsePhotoFaces(answer: unknown): PhotoFaces | null {
  if (answer === null || typeof answer !== "object") return null;
  const a = answer as Record<string, unknown>;
  if (!Array.isArray(a.faces)) return null;
  const width = isFraction(a.width) && a.width > 0 ? a.width : 0;
  const height = isFraction(a.height) && a.height > 0 ? a.height : 0;
  const faces = a.faces.map(parseFace).filter((f): f is Face => f !== null);
  return { width, height, faces };
}

/** The answer of `group_faces` by path, or null when it is not one. */
export function parseGroupFaces(answer: unknown): ReadonlyMap<string, PhotoFaces> | null {
  if (answer === null || typeof answer !== "object") return null;
  const photos = (answer as Record<string, unknown>).photos;
  if (!Array.isArray(photos)) return null;
  const byPath = new Map<string, PhotoFaces>();
  for (const p of photos) {
    const faces = parsePhotoFaces(p);
    const path = (p as Record<string, unknown> | null)?.path;
    if (faces && typeof path === "string") byPath.set(path, faces);
  }
  return byPath;
}

const closedOf = (pf: PhotoFaces) => pf.faces.filter((f) => f.eyes === "closed").length;

/** "3 人 · 1 人闭眼 · 脸部虚": how many faces, how many with eyes closed, whether one is soft;
 *  empty when the photo has no face or is not known yet. */
export function facesLine(pf: PhotoFaces | null | undefined, t: Texts): string {
  if (!pf || pf.faces.length === 0) return "";
  const closed = closedOf(pf);
  const parts = [t.faces.count(pf.faces.length)];
  if (closed > 0) parts.push(t.faces.closed(closed));
  if (pf.faces.some((f) => f.soft)) parts.push(t.faces.soft);
  return parts.join(t.faces.separator);
}

/** A face box over the upright picture, in percent of its width and height. */
export interface FaceBoxView {
  left: number;
  top: number;
  width: number;
  height: number;
  /** Eyes closed or face soft: drawn in the warning colour. */
  warn: boolean;
  /** What is wrong, or null. */
  label: string | null;
}

/** The boxes over a photo and the upright shape they are laid on (width / height); null while
 *  the faces are unknown or have no size. The boxes are fractions of the upright picture, so the
 *  layer that holds them covers the picture as shown (contained in its box, zoomed and panned,
 *  never turned): the stored pixels' orientation does not enter here. */
export function faceBoxes(
  pf: PhotoFaces | null | undefined,
  t: Texts,
): { aspect: number; boxes: FaceBoxView[] } | null {
  if (!pf || pf.width <= 0 || pf.height <= 0) return null;
  const boxes = pf.faces.map((f) => {
    const [x, y, w, h] = f.box;
    const closed = f.eyes === "closed";
    const label =
      closed && f.soft
        ? `${t.faces.boxClosed}${t.faces.separator}${t.faces.boxSoft}`
        : closed
          ? t.faces.boxClosed
          : f.soft
            ? t.faces.boxSoft
            : null;
    return { left: 100 * x, top: 100 * y, width: 100 * w, height: 100 * h, warn: label !== null, label };
  });
  return { aspect: pf.width / pf.height, boxes };
}

export function toggleFaceBoxes(s: PageState): PageState {
  return { ...s, faces: { ...s.faces, boxes: !s.faces.boxes } };
}

/** A person the loupe can be taken to: the middle of their faces on the two sides (in a burst a
 *  person stands in about the same place, and the loupe shows both sides around one point). */
export interface FaceTarget {
  person: number;
  cx: number;
  cy: number;
}

/** The people of a duel, left to right; a face without a person is its own. */
export function faceTargets(left: PhotoFaces | undefined, right: PhotoFaces | undefined): FaceTarget[] {
  const centres = new Map<number, { x: number; y: number; n: number }>();
  let own = -1;
  for (const pf of [left, right]) {
    for (const f of pf?.faces ?? []) {
      const person = f.person ?? own--;
      const c = centres.get(person) ?? { x: 0, y: 0, n: 0 };
      centres.set(person, { x: c.x + f.box[0] + f.box[2] / 2, y: c.y + f.box[1] + f.box[3] / 2, n: c.n + 1 });
    }
  }
  return [...centres]
    .map(([person, c]) => ({ person, cx: c.x / c.n, cy: c.y / c.n }))
    .sort((a, b) => a.cx - b.cx || a.cy - b.cy);
}

/** Key H (direction 1) or Shift+H (-1): the loupe on the next person's face on both sides of the
 *  duel, wrapping at the ends; the first press opens it on the leftmost person (the rightmost
 *  going back). Nothing while the duel's faces are unknown or it has none. */
export function stepFaceLoupe(s: PageState, direction: 1 | -1): PageState {
  const view = arenaView(s);
  if (view.kind !== "duel") return s;
  const targets = faceTargets(
    facesOfPhoto(s.faces, view.group, view.left),
    facesOfPhoto(s.faces, view.group, view.right),
  );
  if (targets.length === 0) return s;
  const at = s.loupe && s.faces.person !== null ? targets.findIndex((p) => p.person === s.faces.person) : -1;
  const next =
    at < 0
      ? targets[direction > 0 ? 0 : targets.length - 1]!
      : targets[(at + direction + targets.length) % targets.length]!;
  const loupe: Loupe = { cx: clamp01(next.cx), cy: clamp01(next.cy) };
  return { ...s, loupe, drag: null, faces: { ...s.faces, person: next.person } };
}

/** Whether a decided group kept a photo in which someone has eyes closed. */
export function keptWithEyesClosed(
  f: Pick<FacesState, "byGroup">,
  g: Group,
  kept: readonly number[] | undefined,
): boolean {
  if (!kept || kept.length === 0) return false;
  const photos = facesOfGroup(f, g)?.photos;
  if (!photos) return false;
  return g.photos.some((p) => kept.includes(p.id) && closedOf(photos.get(p.path) ?? NOBODY) > 0);
}

const NOBODY: PhotoFaces = { width: 0, height: 0, faces: [] };
