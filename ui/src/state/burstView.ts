// What the filmstrip, the keep-best prompt and the compare grid draw, texts included, built from
// the state (state/burst.ts holds the rules).
import type { Texts } from "../texts";
import { compareOutcome, comparePhotos, keepBestPrompt, stripMarks, type FrameRole } from "./burst";
import type { PaneMark } from "./burstState";
import { loupeRegion, type LoupeRegion } from "./loupe";
import { captionTags, roundScore, type CaptionTag } from "./labels";
import { orientationOf, zoomTransform } from "./orientation";
import { thumbOf, previewOf, type PictureView } from "./pictureView";
import type { PageState } from "./types";

/** The sign on a frame marked for the compare grid. */
export const MARKED = "◆";

export interface StripFrameView {
  id: number;
  /** Index into the group's `photos`; null for a frame set aside by score. */
  index: number | null;
  thumb: PictureView;
  role: FrameRole;
  /** The role's word on the frame (a pin before it); empty for a frame not compared yet. */
  badge: string;
  score: string;
  /** "★3" for a protected frame, else empty. */
  stars: string;
  /** "闭眼" or "脸部虚", else empty. */
  faces: string;
  marked: boolean;
  pinned: boolean;
  /** Everything the frame shows, read out as its name. */
  name: string;
  /** A click brings it in as the challenger (or marks it, with Shift or Control). */
  active: boolean;
}

export interface StripView {
  label: string;
  /** What a click on a frame does, read out with each. */
  action: string;
  /** Place of the frame to keep in view. */
  current: number;
  frames: StripFrameView[];
  /** The two ways beside the toolbar: keep both, compare; null outside a duel. */
  buttons: { keepBoth: string; compare: string } | null;
}

export function stripView(s: PageState, t: Texts): StripView | null {
  const marks = stripMarks(s);
  if (!marks) return null;
  const duelling = marks.frames.some((f) => f.role === "challenger");
  const frames = marks.frames.map((f): StripFrameView => {
    const badge = f.role === "waiting" ? "" : t.burst.roles[f.role];
    const score = String(roundScore(f.photo.quality.score));
    const faces = f.faces === "closed" ? t.burst.eyesClosed : f.faces === "soft" ? t.burst.faceSoft : "";
    const stars = f.photo.rating > 0 ? `★${f.photo.rating}` : "";
    const shownBadge = f.pinned ? `📌 ${badge}` : badge;
    // The name holds the frame's visible words in their order, so what a user sees is what a
    // voice control or a screen reader calls it; then the same said in full.
    const shown = [shownBadge, score, stars, faces, f.marked ? MARKED : ""].filter(Boolean).join(" ");
    const words = [
      f.photo.filename,
      shown,
      badge ? "" : t.burst.roles.waiting,
      f.pinned ? t.burst.pinned : "",
      t.arena.score(Number(score)),
      f.photo.rating > 0 ? t.burst.protectedMark : "",
      f.marked ? t.burst.marked : "",
    ].filter(Boolean);
    return {
      id: f.photo.id,
      index: f.index,
      thumb: thumbOf(f.photo),
      role: f.role,
      badge: shownBadge,
      score,
      stars,
      faces,
      marked: f.marked,
      pinned: f.pinned,
      name: words.join(" · "),
      active: duelling && f.index !== null && f.role !== "champion" && f.role !== "kept",
    };
  });
  return {
    label: t.burst.stripLabel(frames.length),
    action: t.burst.frameAction,
    current: marks.current,
    frames,
    buttons: duelling ? { keepBoth: t.burst.keepBoth, compare: t.burst.compareButton } : null,
  };
}

/** The hint line while K waits for its digit; null otherwise. */
export function keepPromptText(s: PageState, t: Texts): string | null {
  const p = keepBestPrompt(s);
  return p && t.burst.keepBestPrompt(p.photos, p.out, p.must);
}

export interface PaneView {
  /** The pane's number, from 1: its key. */
  pane: number;
  picture: PictureView;
  transform: string;
  file: string;
  tags: CaptionTag[];
  score: string;
  mark: PaneMark;
  /** The verdict on the caption; empty while not judged. */
  markText: string;
  keep: string;
  out: string;
  loupe: LoupeRegion | null;
}

export interface CompareView {
  title: string;
  panes: PaneView[];
  zoomed: boolean;
  hint: string;
  leave: string;
}

export function compareView(s: PageState, t: Texts): CompareView | null {
  const c = s.burst.compare;
  if (!c) return null;
  const photos = comparePhotos(s);
  const panes = photos.map((p, i): PaneView => {
    const mark = c.marks[i] ?? null;
    return {
      pane: i + 1,
      picture: { ...previewOf(p), alt: t.burst.paneAlt(i + 1, p.filename) },
      transform: zoomTransform(s.zoom, orientationOf(p.orientation)),
      file: p.filename,
      tags: captionTags(p, t),
      score: t.arena.score(roundScore(p.quality.score)),
      mark,
      markText: mark === "keep" ? t.burst.paneKept : mark === "out" ? t.burst.paneLetGo : "",
      keep: t.burst.paneKeep,
      out: t.burst.paneOut,
      loupe: loupeRegion(s, p),
    };
  });
  const outcome = compareOutcome(s);
  const leave =
    outcome.kind === "close"
      ? t.burst.leaveClose
      : outcome.kind === "decide"
        ? t.burst.leaveDecide(outcome.indexes.length)
        : t.burst.leaveDuel(outcome.out, outcome.left);
  const lead =
    (s.loupe ? t.arena.hintLoupe : "") + (s.zoomLock ? t.arena.hintLocked : "") + t.burst.compareHint;
  return {
    title: t.burst.compareTitle(panes.length),
    panes,
    zoomed: s.zoom.level > 1,
    hint: lead + leave,
    leave: t.burst.leaveButton,
  };
}
