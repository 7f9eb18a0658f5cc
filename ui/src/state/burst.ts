// Seeing a whole burst: the filmstrip under the duel, keep-the-best-N, keep-both and the compare
// grid. Every way ends in what the duel makes: a challenger brought in, frames let go or kept
// beside the champion (the duel's own record), or a group's kept photos through `decideGroup`,
// which pushes one undo snapshot. So the state file, restore and filing see nothing new.
//
// Frames set aside by score (the group's `culled`) are shown in the strip, marked, but take no
// part: they are not in the duel, and a kept photo is always one of the group's `photos` (what the
// state file and filing read). Recalling one from the review brings it in.
import { COMPARE_PANES, NO_BURST, type PaneMark } from "./burstState";
import { decideGroup, idsAt, pushUndo } from "./duel";
import { firstUnmet, inPlay, keptOf, outOf, plainDuel } from "./duelOrder";
import { facesOfPhoto } from "./faces";
import { decisionsLocked } from "./filed";
import { currentGroup } from "./groups";
import { viewAfterStep } from "./loupe";
import type { Duel, Group, PageState, Photo } from "./types";

/** The current group while it is being duelled: undecided, two photos or more, decisions open. */
export function duelGroup(s: PageState): Group | null {
  const g = currentGroup(s);
  if (!g || g.photos.length < 2 || s.winners.has(g.id) || decisionsLocked(s)) return null;
  return g.photos[s.duel.champ] && g.photos[s.duel.challenger] ? g : null;
}

// ---------------------------------------------------------------------------------------------
// The filmstrip

/** One frame of the strip: its photo, and its index in the group's `photos` (null when it was set
 *  aside by score). */
export interface StripEntry {
  photo: Photo;
  index: number | null;
}

const orders = new WeakMap<Group, StripEntry[]>();

/** Every frame of the group in shooting order: the duel's photos in their order, with the frames
 *  set aside by score put in by capture time (scan order where a time is missing). */
export function stripOrder(group: Group): StripEntry[] {
  let order = orders.get(group);
  if (!order) {
    const at = (p: Photo) => p.taken_at ?? p.id;
    const entries: StripEntry[] = [
      ...group.photos.map((photo, index) => ({ photo, index })),
      ...[...group.culled]
        .sort((a, b) => at(a) - at(b) || a.id - b.id)
        .map((photo) => ({ photo, index: null })),
    ];
    // Stable: the duel's photos keep their order among themselves, as do the culled ones.
    order = entries.sort((a, b) => at(a.photo) - at(b.photo));
    orders.set(group, order);
  }
  return order;
}

/** What a frame is in the group now. "waiting": in the duel, not met yet (or a lone photo). */
export type FrameRole = "champion" | "challenger" | "kept" | "out" | "culled" | "waiting";

export interface StripMark {
  photo: Photo;
  index: number | null;
  role: FrameRole;
  /** Protected by a star rating. */
  protected: boolean;
  /** What the faces say: someone's eyes closed, a face soft, or nothing (or not known yet). */
  faces: "closed" | "soft" | null;
  /** Marked for the compare grid. */
  marked: boolean;
  /** The champion, held (P). */
  pinned: boolean;
}

export interface StripMarks {
  group: Group;
  frames: StripMark[];
  /** Place in the strip of the frame to keep in view: the challenger, else the first kept. */
  current: number;
}

/** The strip of the current group, or null when there is no group or only one frame. */
export function stripMarks(s: PageState): StripMarks | null {
  const group = currentGroup(s);
  if (!group) return null;
  const order = stripOrder(group);
  if (order.length < 2) return null;
  const kept = s.winners.get(group.id);
  const duelling = !kept && group.photos.length >= 2;
  const out = new Set(duelling ? outOf(s.duel) : []);
  const beside = new Set(duelling ? keptOf(s.duel) : []);
  const keptIds = new Set(kept ?? []);
  const marked = new Set(s.burst.marked);
  let current = -1;
  const frames = order.map(({ photo, index }, place): StripMark => {
    let role: FrameRole;
    if (index === null) role = "culled";
    else if (kept) role = keptIds.has(photo.id) ? "kept" : "out";
    else if (!duelling) role = "waiting";
    else if (index === s.duel.champ) role = "champion";
    else if (index === s.duel.challenger) role = "challenger";
    else if (beside.has(index)) role = "kept";
    else if (out.has(index)) role = "out";
    else role = "waiting";
    if (current < 0 && (role === "challenger" || (kept && role === "kept"))) current = place;
    return {
      photo,
      index,
      role,
      protected: photo.rating > 0,
      faces: index === null ? null : facesMark(s, group, photo),
      marked: index !== null && marked.has(index),
      pinned: role === "champion" && s.burst.pinned,
    };
  });
  return { group, frames, current: Math.max(0, current) };
}

function facesMark(s: PageState, group: Group, photo: Photo): StripMark["faces"] {
  const pf = facesOfPhoto(s.faces, group, photo);
  if (!pf) return null;
  if (pf.faces.some((f) => f.eyes === "closed")) return "closed";
  return pf.faces.some((f) => f.soft) ? "soft" : null;
}

/** A click on a frame of the strip: it becomes the challenger against the current champion. The
 *  champion itself, a frame kept beside it and a frame set aside by score are not challengers. A
 *  frame let go before can be looked at again; it is back in the duel only if it wins. */
export function challengeWith(s: PageState, index: number): PageState {
  const g = duelGroup(s);
  const { champ, challenger } = s.duel;
  if (!g || index === champ || index === challenger || index < 0 || index >= g.photos.length) return s;
  if (keptOf(s.duel).includes(index)) return s;
  const duel = plainDuel({ champ, challenger: index, out: outOf(s.duel), kept: keptOf(s.duel) });
  return { ...s, duel, ...viewAfterStep(s), drag: null, burst: { ...s.burst, keepPending: false } };
}

/** `,` (-1) and `.` (1): the challenger moves to the previous or next frame of the duel, passing
 *  over the champion and the frames kept beside it, and over those let go unless the champion is
 *  pinned (then it meets every other frame). Nothing past either end. */
export function stepChallenger(s: PageState, direction: -1 | 1): PageState {
  const g = duelGroup(s);
  if (!g) return s;
  const skip = new Set([s.duel.champ, ...keptOf(s.duel), ...(s.burst.pinned ? [] : outOf(s.duel))]);
  for (let i = s.duel.challenger + direction; i >= 0 && i < g.photos.length; i += direction) {
    if (!skip.has(i)) return challengeWith(s, i);
  }
  return s;
}

/** P: hold the champion, or let it go free again. */
export function togglePin(s: PageState): PageState {
  if (!duelGroup(s)) return s;
  return { ...s, burst: { ...s.burst, pinned: !s.burst.pinned } };
}

/** M, or a click with Shift or Control on a frame: marks it for the compare grid, or unmarks it.
 *  At most four are marked; a fifth mark drops the oldest. */
export function toggleMark(s: PageState, index?: number): PageState {
  const g = duelGroup(s);
  const i = index ?? s.duel.challenger;
  if (!g || i < 0 || i >= g.photos.length) return s;
  const was = s.burst.marked;
  const marked = was.includes(i) ? was.filter((m) => m !== i) : [...was, i].slice(-COMPARE_PANES);
  return { ...s, burst: { ...s.burst, marked } };
}

// ---------------------------------------------------------------------------------------------
// Keep both, keep the best N

/** B: the challenger is kept as well, and the champion meets the next frame; after the last one
 *  the group is decided with every photo kept so, and the champion. */
export function keepBoth(s: PageState): PageState {
  const g = duelGroup(s);
  if (!g) return s;
  const { champ, challenger } = s.duel;
  const out = outOf(s.duel).filter((i) => i !== challenger);
  const kept = [...keptOf(s.duel), challenger];
  const next = firstUnmet(out, kept, [champ], g.photos.length);
  if (next === null) return decideGroup(s, idsAt(g, [...kept, champ]));
  return {
    ...pushUndo(s),
    duel: { champ, challenger: next, out, kept },
    ...viewAfterStep(s),
    drag: null,
    burst: { ...s.burst, keepPending: false },
  };
}

/** A score to rank by: a photo without one ranks last. */
const rankScore = (p: Photo) => p.quality.score ?? -Infinity;

/**
 * The indexes (in the group's order) that keep-best-N keeps of `photos`: every frame that must
 * stay (protected by a rating, or kept by hand beside the champion), then the best by score of the
 * others until N are kept; equal scores go to the earlier frame. The frames in `out` were let go
 * by hand and stay let go, whatever their rating. More than N are kept when more must stay.
 */
export function bestFrames(
  photos: readonly Photo[],
  n: number,
  out: readonly number[] = [],
  keptByHand: readonly number[] = [],
): number[] {
  const gone = new Set(out);
  const hand = new Set(keptByHand);
  const pool = photos.map((_, i) => i).filter((i) => !gone.has(i) || hand.has(i));
  const must = pool.filter((i) => hand.has(i) || photos[i]!.rating > 0);
  const others = pool
    .filter((i) => !must.includes(i))
    .sort((a, b) => rankScore(photos[b]!) - rankScore(photos[a]!) || a - b);
  const chosen = new Set([...must, ...others.slice(0, Math.max(0, n - must.length))]);
  return pool.filter((i) => chosen.has(i));
}

/** What keep-best would work from in the current group: the frames let go and kept by hand (in a
 *  duel; a decided group is decided afresh from all its photos, as A and X do). */
function keepBestInputs(s: PageState, g: Group): { out: readonly number[]; kept: readonly number[] } {
  const duelling = !s.winners.has(g.id) && g.photos.length >= 2;
  return duelling ? { out: outOf(s.duel), kept: keptOf(s.duel) } : { out: [], kept: [] };
}

/** K: wait for the digit; the hint line says what it will do. */
export function startKeepBest(s: PageState): PageState {
  const g = currentGroup(s);
  if (!g || g.photos.length === 0 || decisionsLocked(s)) return s;
  return { ...s, burst: { ...s.burst, keepPending: true } };
}

export function cancelKeepBest(s: PageState): PageState {
  return s.burst.keepPending ? { ...s, burst: { ...s.burst, keepPending: false } } : s;
}

/** K then a digit: the group is decided with its `n` best frames; one undo takes it back. */
export function keepBest(s: PageState, n: number): PageState {
  const g = currentGroup(s);
  const base = cancelKeepBest(s);
  if (!g || g.photos.length === 0 || decisionsLocked(s)) return base;
  const { out, kept } = keepBestInputs(s, g);
  return decideGroup(base, idsAt(g, bestFrames(g.photos, n, out, kept)));
}

/** For the hint line while K waits: the group's photos, those let go by hand (not counted) and
 *  those that stay whatever N is. */
export interface KeepBestPrompt {
  photos: number;
  out: number;
  must: number;
}

export function keepBestPrompt(s: PageState): KeepBestPrompt | null {
  const g = currentGroup(s);
  if (!s.burst.keepPending || !g) return null;
  const { out, kept } = keepBestInputs(s, g);
  const gone = new Set(out.filter((i) => !kept.includes(i)));
  const must = g.photos.filter((p, i) => !gone.has(i) && (kept.includes(i) || p.rating > 0)).length;
  return { photos: g.photos.length, out: gone.size, must };
}

// ---------------------------------------------------------------------------------------------
// The compare grid

/** The frames the grid shows: those marked in the strip (two or more, in the group's order), else
 *  the champion, the challenger and the next frames still in the duel. */
export function compareFrames(s: PageState, g: Group): number[] {
  const marked = [...new Set(s.burst.marked)].filter((i) => i >= 0 && i < g.photos.length);
  if (marked.length >= 2) return marked.sort((a, b) => a - b).slice(0, COMPARE_PANES);
  const { champ, challenger } = s.duel;
  const rest = inPlay(s.duel, g.photos.length).filter((i) => i !== champ && i !== challenger);
  return [champ, challenger, ...rest].slice(0, COMPARE_PANES);
}

/** G: the grid opens on the current duel. */
export function openCompare(s: PageState): PageState {
  const g = duelGroup(s);
  if (!g) return s;
  const frames = compareFrames(s, g);
  return {
    ...s,
    drag: null,
    burst: { ...s.burst, keepPending: false, compare: { frames, marks: frames.map(() => null) } },
  };
}

const NEXT_MARK: Record<"keep" | "out" | "none", PaneMark> = { none: "keep", keep: "out", out: null };

/** A pane's number key, or a click on its picture: kept → let go → not said → kept ... */
export function cyclePane(s: PageState, pane: number): PageState {
  const c = s.burst.compare;
  if (!c || pane < 0 || pane >= c.frames.length) return s;
  return setPane(s, pane, NEXT_MARK[c.marks[pane] ?? "none"]);
}

/** The pane's own buttons: kept, or let go; pressing the one in force again clears it. */
export function setPane(s: PageState, pane: number, mark: PaneMark): PageState {
  const c = s.burst.compare;
  if (!c || pane < 0 || pane >= c.frames.length) return s;
  const marks = c.marks.map((m, i) => (i === pane ? mark : m));
  return { ...s, burst: { ...s.burst, compare: { ...c, marks } } };
}

/** What leaving the grid does: nothing when no pane was judged; the group decided when a pane was
 *  kept (the frames kept beside the champion before stay kept; everything else is let go); else
 *  the duel goes on without the frames let go, and when one frame or none is left in it, the group
 *  is decided with what was kept and that frame, as the last duel step would. */
export type CompareOutcome =
  | { kind: "close" }
  | { kind: "decide"; indexes: number[] }
  | { kind: "duel"; duel: Duel; left: number; out: number };

export function compareOutcome(s: PageState): CompareOutcome {
  const c = s.burst.compare;
  const g = currentGroup(s);
  if (!c || !g || c.marks.every((m) => m === null)) return { kind: "close" };
  const keptBefore = keptOf(s.duel);
  const keptNow = c.frames.filter((_, i) => c.marks[i] === "keep");
  if (keptNow.length > 0) return { kind: "decide", indexes: [...new Set([...keptBefore, ...keptNow])] };
  const outNow = c.frames.filter((_, i) => c.marks[i] === "out");
  const out = [...outOf(s.duel), ...outNow.filter((i) => !outOf(s.duel).includes(i))];
  const duel: Duel = { champ: s.duel.champ, challenger: s.duel.challenger, out, kept: keptBefore };
  const left = inPlay(duel, g.photos.length);
  if (left.length <= 1) return { kind: "decide", indexes: [...keptBefore, ...left] };
  const champ = left.includes(s.duel.champ) ? s.duel.champ : left[0]!;
  const challenger = firstUnmet(out, keptBefore, [champ], g.photos.length) ?? left.find((i) => i !== champ)!;
  return {
    kind: "duel",
    duel: { champ, challenger, out, kept: keptBefore },
    left: left.length,
    out: outNow.length,
  };
}

/** Esc or G in the grid: leave it, deciding what its panes said (one undo step). */
export function leaveCompare(s: PageState): PageState {
  const g = currentGroup(s);
  if (!s.burst.compare || !g) return s;
  const outcome = compareOutcome(s);
  const closed = { ...s, burst: NO_BURST, drag: null };
  switch (outcome.kind) {
    case "close":
      return closed;
    case "decide":
      return decideGroup(closed, idsAt(g, outcome.indexes));
    case "duel":
      return { ...pushUndo(closed), duel: plainDuel(outcome.duel), ...viewAfterStep(s) };
  }
}

/** The photos the grid shows, pane by pane. */
export function comparePhotos(s: PageState): Photo[] {
  const c = s.burst.compare;
  const g = currentGroup(s);
  if (!c || !g) return [];
  return c.frames.flatMap((i) => (g.photos[i] ? [g.photos[i]] : []));
}
