// What the arena shows for the current state: nothing (no current group), the single view of a
// decided or one-photo group, or the duel view of the current pair with its hint line.
// `arenaViewModel` is everything the arena draws, texts included, so the view redraws exactly
// when something it draws has changed.
//
// The single view of a decided group shows what was kept: the first kept photo (in the group's
// order), with "1 / n" and ←/→ to flip through the others when several were kept; a group decided
// with none kept shows its first photo dimmed. (Showing the group's first photo whatever was kept
// put a photo that was let go under "✓ 本组保留".) Once the folder is filed every control that
// changes a decision is shown disabled.
import { decisionsLocked } from "./filed";
import type { Texts } from "../texts";
import { keptIndex, keptPhotos, type Side } from "./duel";
import { currentGroup } from "./groups";
import { captionTags, roundScore, type CaptionTag } from "./labels";
import { orientationOf, zoomTransform } from "./orientation";
import { infoLineOf, type InfoLine } from "./photoInfo";
import { previewOf, type PictureView } from "./pictureView";
import type { Group, PageState, Photo } from "./types";

export type ArenaView =
  | { kind: "empty" }
  | {
    kind: "single";
    group: Group;
    /** The photo shown: the kept one on display, else the group's first. */
    photo: Photo | undefined;
    decided: boolean;
    /** Number of kept photos of a decided group; null while undecided. */
    kept: number | null;
    /** Place (from 0) of the shown photo among the kept ones. */
    place: number;
  }
  | { kind: "duel"; group: Group; left: Photo; right: Photo };

export function arenaView(s: PageState): ArenaView {
  const group = currentGroup(s);
  if (!group) return { kind: "empty" };
  const kept = s.winners.get(group.id);
  if (kept !== undefined || group.photos.length < 2) {
    const shown = keptPhotos(s, group);
    const place = keptIndex(s, group, shown.length);
    return {
      kind: "single",
      group,
      photo: shown[place] ?? group.photos[0],
      decided: kept !== undefined,
      kept: kept?.length ?? null,
      place,
    };
  }
  const left = group.photos[s.duel.champ];
  const right = group.photos[s.duel.challenger];
  if (!left || !right) return { kind: "empty" };
  return { kind: "duel", group, left, right };
}

/** The single view's state line: kept photos of a decided group, none kept, or the lone photo. */
export function singleText(kept: number | null, t: Texts): string {
  if (kept === null) return t.arena.onlyOne;
  return kept > 0 ? t.arena.keptSome(kept) : t.arena.keptNone;
}

export function hintLine(s: Pick<PageState, "zoom" | "duel">, group: Group, t: Texts): string {
  const lead = s.zoom.level > 1 ? t.arena.hintZoomed : t.arena.hintNormal;
  const duelNumber = Math.max(s.duel.champ, s.duel.challenger);
  return lead + t.arena.hintRound(duelNumber, group.photos.length - 1);
}

export function canUndo(s: Pick<PageState, "undoStack">): boolean {
  return s.undoStack.length > 0;
}

export interface UndoButton {
  label: string;
  disabled: boolean;
}

export interface FigureView {
  side: Side;
  picture: PictureView;
  /** Pan, zoom and turn of the picture. */
  transform: string;
  file: string;
  info: InfoLine;
  tags: CaptionTag[];
  score: string;
  pick: string;
}

export type ArenaViewModel =
  | { kind: "empty"; text: string }
  | {
    kind: "single";
    picture: PictureView | null;
    /** A group decided with none kept: its first photo is shown dimmed. */
    dimmed: boolean;
    file: string;
    info: InfoLine;
    tags: CaptionTag[];
    score: string;
    /** "1 / n" while several photos are kept; null otherwise. */
    counter: string | null;
    text: string;
    /** "重新 PK" for a decided group, else "确认入选". */
    action: { label: string; reDuel: boolean; disabled: boolean };
    undo: UndoButton;
  }
  | {
    kind: "duel";
    left: FigureView;
    right: FigureView;
    zoomed: boolean;
    versus: string;
    toolbar: { pickLeft: string; pickRight: string; keepAll: string; keepNone: string; zoom: string };
    /** The folder is filed: the buttons that decide are off. */
    locked: boolean;
    undo: UndoButton;
    hint: string;
  };

/** The arena's view with the small button that opens the keys overlay. */
export type ArenaScreen = ArenaViewModel & { keysButton: string };

export function arenaScreen(s: PageState, t: Texts): ArenaScreen {
  return { ...arenaViewModel(s, t), keysButton: t.keys.open };
}

export function arenaViewModel(s: PageState, t: Texts): ArenaViewModel {
  const view = arenaView(s);
  const undo = { label: t.arena.undo, disabled: !canUndo(s) || decisionsLocked(s) };
  switch (view.kind) {
    case "empty":
      return { kind: "empty", text: t.arena.noGroup };
    case "single": {
      const photo = view.photo;
      return {
        kind: "single",
        picture: photo ? previewOf(photo) : null,
        dimmed: view.kept === 0,
        file: photo?.filename ?? "",
        info: photo ? infoLineOf(s, photo, t) : { text: "", title: "" },
        tags: photo ? captionTags(photo, t) : [],
        score: photo ? t.arena.score(roundScore(photo.quality.score)) : "",
        counter: view.kept !== null && view.kept > 1 ? t.arena.keptOf(view.place + 1, view.kept) : null,
        text: singleText(view.kept, t),
        action: view.decided
          ? { label: t.arena.reDuel, reDuel: true, disabled: decisionsLocked(s) }
          : { label: t.arena.confirmOne, reDuel: false, disabled: decisionsLocked(s) },
        undo,
      };
    }
    case "duel":
      return {
        kind: "duel",
        left: figure("left", view.left, s, t),
        right: figure("right", view.right, s, t),
        zoomed: s.zoom.level > 1,
        versus: t.arena.versus,
        toolbar: {
          pickLeft: t.arena.pickLeft,
          pickRight: t.arena.pickRight,
          keepAll: t.arena.keepAll,
          keepNone: t.arena.keepNone,
          zoom: t.arena.zoom(s.zoom.level),
        },
        locked: decisionsLocked(s),
        undo,
        hint: hintLine(s, view.group, t),
      };
  }
}

function figure(side: Side, p: Photo, s: PageState, t: Texts): FigureView {
  return {
    side,
    picture: { ...previewOf(p), alt: side === "left" ? t.arena.leftAlt(p.filename) : t.arena.rightAlt(p.filename) },
    transform: zoomTransform(s.zoom, orientationOf(p.orientation)),
    file: side === "left" ? t.arena.leftFile(p.filename) : t.arena.rightFile(p.filename),
    info: infoLineOf(s, p, t),
    tags: captionTags(p, t),
    score: t.arena.score(roundScore(p.quality.score)),
    pick: t.arena.pickThis,
  };
}
