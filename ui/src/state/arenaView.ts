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
//
// An exposure bracket is titled as such, shows each frame's exposure compensation and offers
// keep-all as its suggested action (state/bracket.ts).
import { bracketTitle, frameExposure, keepAllSuggestion } from "./bracket";
import { faceBoxes, facesLine, facesOfGroup, facesOfPhoto, type FaceBoxView, type PhotoFaces } from "./faces";
import { keepPromptText, stripView, type StripView } from "./burstView";
import { roundOf } from "./duelOrder";
import { decisionsLocked } from "./filed";
import { noticeText } from "./finalize";
import type { Texts } from "../texts";
import { keptIndex, keptPhotos, type Side } from "./duel";
import { currentGroup } from "./groups";
import { captionTags, roundScore, type CaptionTag } from "./labels";
import { compareSharpness, loupeRegion, type LoupeRegion, tileShades, type SharpnessMap } from "./loupe";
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

export function hintLine(
  s: Pick<PageState, "zoom" | "duel" | "loupe" | "zoomLock">,
  group: Group,
  t: Texts,
): string {
  const lead =
    (s.loupe ? t.arena.hintLoupe : "") +
    (s.zoomLock ? t.arena.hintLocked : "") +
    (s.zoom.level > 1 || s.loupe ? t.arena.hintZoomed : t.arena.hintNormal);
  return lead + t.arena.hintRound(roundOf(s.duel), group.photos.length - 1);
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
  /** The frame's exposure compensation ("−2 EV"), in a bracket group only; else null. */
  exposure: string | null;
  info: InfoLine;
  tags: CaptionTag[];
  score: string;
  pick: string;
  /** The 100 % loupe's region and where the loupe's centre lies in it (picture pixels); null
   *  while the loupe is off or its region has not come yet. */
  loupe: LoupeRegion | null;
  /** The sharpness map over the picture: tile shades 0..1 row by row and the sharpest tile; null
   *  while the map is off or not read yet. */
  map: { shades: number[]; sharpest: number } | null;
  /** Pan and zoom without the turn, for what is drawn over the upright picture. */
  overlayTransform: string;
  /** The line of faces ("3 人 · 1 人闭眼"); "" keeps the line for the other side's, null has none. */
  faces: string | null;
  /** Face boxes over the upright picture, and the zoom they are drawn at (their lines and labels
   *  keep their size on screen); null while they are off or the faces are unknown. */
  faceBoxes: { aspect: number; boxes: FaceBoxView[]; level: number } | null;
}

export type ArenaViewModel =
  | { kind: "empty"; text: string }
  | {
      kind: "single";
      /** The title over the arena ("包围曝光 · 5 张"); null for a group that needs none. */
      title: string | null;
      picture: PictureView | null;
      /** A group decided with none kept: its first photo is shown dimmed. */
      dimmed: boolean;
      file: string;
      /** The shown frame's exposure compensation, in a bracket group only. */
      exposure: string | null;
      info: InfoLine;
      /** The line of faces; empty when it has none or they are unknown. */
      faces: string;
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
      title: string | null;
      left: FigureView;
      right: FigureView;
      zoomed: boolean;
      versus: string;
      toolbar: {
        pickLeft: string;
        pickRight: string;
        keepAll: string;
        keepNone: string;
        zoom: string;
        /** Keep-all is the suggested action (a bracket): drawn as the primary button and
         *  described by this text; null otherwise. */
        keepAllSuggested: string | null;
      };
      /** The folder is filed: the buttons that decide are off. */
      locked: boolean;
      undo: UndoButton;
      hint: string;
      /** The map's comparison of the two photos' sharpest tiles; null while the map is off. */
      compare: string | null;
    };

/** The arena's view with the small button that opens the keys overlay, and a passing word for
 *  the hint line (why F did nothing) that stands in for the duel's hint and has a line of its own
 *  under the other views. */
export type ArenaScreen = ArenaViewModel & {
  keysButton: string;
  notice: string | null;
  /** The filmstrip of the group under the photos; null for a group of one frame. */
  strip: StripView | null;
  /** What K followed by a digit will do, in place of the hint line while K waits. */
  prompt: string | null;
};

export function arenaScreen(s: PageState, t: Texts): ArenaScreen {
  return {
    ...arenaViewModel(s, t),
    keysButton: t.keys.open,
    notice: noticeText(s, t),
    strip: stripView(s, t),
    prompt: keepPromptText(s, t),
  };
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
        title: bracketTitle(view.group, t),
        picture: photo ? previewOf(photo) : null,
        dimmed: view.kept === 0,
        file: photo?.filename ?? "",
        exposure: photo ? frameExposure(view.group, photo, t) : null,
        info: photo ? infoLineOf(s, photo, t) : { text: "", title: "" },
        faces: photo ? facesLine(facesOfPhoto(s.faces, view.group, photo), t) : "",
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
        title: bracketTitle(view.group, t),
        left: figure("left", view.left, view.group, s, t),
        right: figure("right", view.right, view.group, s, t),
        zoomed: s.zoom.level > 1,
        versus: t.arena.versus,
        toolbar: {
          pickLeft: t.arena.pickLeft,
          pickRight: t.arena.pickRight,
          keepAll: t.arena.keepAll,
          keepNone: t.arena.keepNone,
          zoom: t.arena.zoom(s.zoom.level),
          keepAllSuggested: keepAllSuggestion(view.group, t),
        },
        locked: decisionsLocked(s),
        undo,
        hint: hintLine(s, view.group, t),
        compare: s.sharpMap
          ? compareLine(s.sharpMaps.get(view.left.path), s.sharpMaps.get(view.right.path), t)
          : null,
      };
  }
}

function figure(side: Side, p: Photo, group: Group, s: PageState, t: Texts): FigureView {
  const faces = facesOfPhoto(s.faces, group, p);
  return {
    side,
    picture: {
      ...previewOf(p),
      alt: side === "left" ? t.arena.leftAlt(p.filename) : t.arena.rightAlt(p.filename),
    },
    transform: zoomTransform(s.zoom, orientationOf(p.orientation)),
    file: side === "left" ? t.arena.leftFile(p.filename) : t.arena.rightFile(p.filename),
    exposure: frameExposure(group, p, t),
    info: infoLineOf(s, p, t),
    tags: captionTags(p, t),
    score: t.arena.score(roundScore(p.quality.score)),
    pick: t.arena.pickThis,
    loupe: loupeRegion(s, p),
    map: s.sharpMap ? mapOf(s, p, side) : null,
    overlayTransform: `translate(${s.zoom.tx}px, ${s.zoom.ty}px) scale(${s.zoom.level})`,
    faces: groupHasFaces(s, group) ? facesLine(faces, t) : null,
    faceBoxes: boxesOf(s, faces, t),
  };
}

function boxesOf(s: PageState, faces: PhotoFaces | undefined, t: Texts): FigureView["faceBoxes"] {
  const boxes = s.faces.boxes && !s.loupe ? faceBoxes(faces, t) : null;
  return boxes && { ...boxes, level: s.zoom.level };
}

/** Whether any photo of the group has a face: then both sides keep a line for it, so that the
 *  two captions stay level and the pictures keep their size from step to step. */
function groupHasFaces(s: PageState, group: Group): boolean {
  const photos = facesOfGroup(s.faces, group)?.photos;
  if (!photos) return false;
  for (const pf of photos.values()) if (pf.faces.length > 0) return true;
  return false;
}

function mapOf(s: PageState, p: Photo, side: Side): FigureView["map"] {
  const view = arenaView(s);
  if (view.kind !== "duel") return null;
  const map = s.sharpMaps.get(p.path);
  if (!map) return null;
  const other = s.sharpMaps.get((side === "left" ? view.right : view.left).path) ?? undefined;
  return { shades: tileShades(map, other), sharpest: map.sharpest };
}

/** "右图更锐 · 2.1 ×", "左图更锐 · …" or "差不多"; empty until both maps are read. */
export function compareLine(
  left: SharpnessMap | null | undefined,
  right: SharpnessMap | null | undefined,
  t: Texts,
): string {
  if (!left || !right) return "";
  const { side, ratio } = compareSharpness(left, right);
  if (side === "same") return t.arena.sameSharpness;
  const times = Number.isFinite(ratio) ? ratio.toFixed(1) : "∞";
  return side === "left" ? t.arena.sharperLeft(times) : t.arena.sharperRight(times);
}
