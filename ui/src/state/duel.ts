// The duel arena: a group is settled by champion-and-challenger duels in the order of its photos
// (0 against 1, the survivor against 2, ...), so a group of n photos takes n - 1 steps. The
// survivor always moves to the left. A challenger brought in out of turn, or photos kept beside
// the champion, change only who comes next (state/duelOrder.ts): the first frame not yet met. Decisions go into `winners` keyed by group id; every step
// and decision first pushes a snapshot, so undo walks back across groups too. Once the folder is
// being filed, nothing here changes a decision any more (state/filed.ts).
import { NO_BURST } from "./burstState";
import { firstUnmet, keptOf, outOf, plainDuel } from "./duelOrder";
import { decisionsLocked } from "./filed";
import { INITIAL_DUEL } from "./initial";
import { viewOnArrival } from "./arrival";
import { viewAfterStep } from "./loupe";
import { currentGroup, groupList } from "./groups";
import type { Group, PageState, Photo, UndoSnapshot, ZoomLevel } from "./types";

/** Undo snapshots kept; the oldest goes first. */
export const UNDO_LIMIT = 100;

export type Side = "left" | "right";

/** Makes group `index` current, with its first pair, unzoomed, and (when decided) its first kept photo. */
export function selectGroup(s: PageState, index: number): PageState {
  return {
    ...s,
    activeGroup: index,
    duel: INITIAL_DUEL,
    ...viewOnArrival(s, index),
    drag: null,
    keptShown: null,
    burst: NO_BURST,
  };
}

export function pushUndo(s: PageState): PageState {
  const snapshot: UndoSnapshot = { winners: s.winners, duel: s.duel, activeGroup: s.activeGroup };
  const stack = [...s.undoStack, snapshot];
  return { ...s, undoStack: stack.length > UNDO_LIMIT ? stack.slice(stack.length - UNDO_LIMIT) : stack };
}

export function undo(s: PageState): PageState {
  const last = s.undoStack[s.undoStack.length - 1];
  if (!last || decisionsLocked(s)) return s;
  return {
    ...s,
    undoStack: s.undoStack.slice(0, -1),
    winners: last.winners,
    duel: last.duel,
    activeGroup: last.activeGroup,
    ...viewOnArrival(s, last.activeGroup),
    drag: null,
    keptShown: null,
    burst: NO_BURST,
  };
}

/** Record `ids` as the kept photos of the current group and move on to the next undecided group
 *  further down; the search never wraps to earlier groups. */
export function decideGroup(s: PageState, ids: readonly number[]): PageState {
  const group = currentGroup(s);
  if (!group || decisionsLocked(s)) return s;
  const pushed = pushUndo(s);
  const winners = new Map(pushed.winners);
  winners.set(group.id, [...ids]);
  const list = groupList(s);
  let activeGroup = s.activeGroup;
  for (let i = s.activeGroup + 1; i < list.length; i++) {
    const g = list[i]!;
    if (!winners.has(g.id) && g.id !== group.id) {
      activeGroup = i;
      break;
    }
  }
  return {
    ...pushed,
    winners,
    duel: INITIAL_DUEL,
    ...viewOnArrival(s, activeGroup),
    drag: null,
    activeGroup,
    keptShown: null,
    burst: NO_BURST,
  };
}

/** One duel step: keep the photo on `side`; it meets the next photo, or the duel is over. */
export function pickSide(s: PageState, side: Side): PageState {
  const group = currentGroup(s);
  if (!group || group.photos.length < 2 || s.winners.has(group.id) || decisionsLocked(s)) return s;
  const { champ, challenger } = s.duel;
  const kept = side === "left" ? champ : challenger;
  // A challenger brought back from the frames let go is in the duel again once it wins.
  const out = [...outOf(s.duel).filter((i) => i !== kept), side === "left" ? challenger : champ];
  const beside = keptOf(s.duel);
  const next = firstUnmet(out, beside, [kept], group.photos.length);
  if (next === null) {
    const winner = group.photos[kept];
    return winner ? decideGroup(s, [...idsAt(group, beside), winner.id]) : s;
  }
  return {
    ...pushUndo(s),
    duel: plainDuel({ champ: kept, challenger: next, out, kept: beside }),
    ...viewAfterStep(s),
    drag: null,
    burst: { ...s.burst, keepPending: false },
  };
}

/** The ids of the photos at `indexes` of the group, in that order. */
export function idsAt(group: Group, indexes: readonly number[]): number[] {
  return indexes.flatMap((i) => (group.photos[i] ? [group.photos[i].id] : []));
}

export function keepAll(s: PageState): PageState {
  const group = currentGroup(s);
  return group
    ? decideGroup(
        s,
        group.photos.map((p) => p.id),
      )
    : s;
}

export function keepNone(s: PageState): PageState {
  return currentGroup(s) ? decideGroup(s, []) : s;
}

/** The single view's "确认入选": keep the group's first photo. */
export function confirmFirst(s: PageState): PageState {
  const first = currentGroup(s)?.photos[0];
  return first ? decideGroup(s, [first.id]) : s;
}

/** Duel the current group again: its decision goes, with no undo snapshot; zoom stays. */
export function reDuel(s: PageState): PageState {
  const group = currentGroup(s);
  if (!group || decisionsLocked(s) || !s.winners.has(group.id)) return s;
  const winners = new Map(s.winners);
  winners.delete(group.id);
  return { ...s, winners, duel: INITIAL_DUEL, burst: NO_BURST };
}

/** Enter: a one-photo group is confirmed, a decided group duelled again; a duel is left alone. */
export function confirmOrReDuel(s: PageState): PageState {
  const group = currentGroup(s);
  if (!group) return s;
  if (s.winners.has(group.id)) return reDuel(s);
  return group.photos.length === 1 ? confirmFirst(s) : s;
}

/** The next group without a decision after the current one, wrapping to the top; the current
 *  group stays when no other is undecided. */
export function nextUndecided(s: PageState): PageState {
  const list = groupList(s);
  for (let step = 1; step < list.length; step++) {
    const i = (s.activeGroup + step) % list.length;
    if (!s.winners.has(list[i]!.id)) return selectGroup(s, i);
  }
  return s;
}

/** The kept photos of a decided group in the group's order; empty for an undecided group. */
export function keptPhotos(s: Pick<PageState, "winners">, group: Group): Photo[] {
  const kept = s.winners.get(group.id);
  if (!kept) return [];
  const ids = new Set(kept);
  return group.photos.filter((p) => ids.has(p.id));
}

/** Which of the kept photos the single view shows: the first, unless the user flipped. */
export function keptIndex(s: Pick<PageState, "keptShown">, group: Group, count: number): number {
  const shown = s.keptShown;
  if (!shown || shown.group !== group.id || count === 0) return 0;
  return Math.min(Math.max(shown.index, 0), count - 1);
}

/** ←/→ on a decided group with several kept photos: the previous or next one, round the list. */
export function flipKept(s: PageState, delta: -1 | 1): PageState {
  const group = currentGroup(s);
  if (!group) return s;
  const kept = keptPhotos(s, group);
  if (kept.length < 2) return s;
  const index = (keptIndex(s, group, kept.length) + delta + kept.length) % kept.length;
  return { ...s, keptShown: { group: group.id, index } };
}

const NEXT_ZOOM: Record<ZoomLevel, ZoomLevel> = { 1: 2, 2: 4, 4: 1 };

export function cycleZoom(s: PageState): PageState {
  return { ...s, zoom: { level: NEXT_ZOOM[s.zoom.level], tx: 0, ty: 0 }, drag: null };
}

/** Pressing a zoom box starts a pan, only while zoomed. */
export function pointerDown(s: PageState, x: number, y: number): PageState {
  if (s.zoom.level === 1) return s;
  return { ...s, drag: { x: x - s.zoom.tx, y: y - s.zoom.ty } };
}

/** Both images share one `zoom`, so they pan together and show the same part of the frame. */
export function pointerMove(s: PageState, x: number, y: number): PageState {
  if (!s.drag) return s;
  return { ...s, zoom: { ...s.zoom, tx: x - s.drag.x, ty: y - s.drag.y } };
}

export function pointerUp(s: PageState): PageState {
  return s.drag ? { ...s, drag: null } : s;
}

/** A click on an image picks its side, but never while zoomed or under the loupe: then the pointer pans. */
export function clickImage(s: PageState, side: Side): PageState {
  return s.zoom.level === 1 && !s.loupe ? pickSide(s, side) : s;
}
