// The review of the photos the scan set aside (rejected by verdict, then each group's culled
// photos) and `recall`, which moves one of them into the page's own recall group. Recalling takes
// the photo out of the page's copy of the scan; the scan's counts stay as the scan reported them.
// A filed folder recalls nothing: its photos have moved. The keyboard moves a focus ring over the
// cells (`reviewFocus`, an index into the review list), opens the focused photo in the lightbox and
// recalls it; in the lightbox ←/→ show the neighbouring photos.
import { decisionsLocked } from "./filed";
import type { Texts } from "../texts";
import { roundScore, verdictLabel } from "./labels";
import { fileName } from "./paths";
import { facesLine } from "./faces";
import { infoLineOf, type InfoLine } from "./photoInfo";
import { previewOf, thumbOf, type PictureView } from "./pictureView";
import type { PageState, Photo, ScanResult } from "./types";

/** The list is asked for on every key and redraw of the review, and a shoot can set thousands of
 *  photos aside: it is built once per copy of the scan. */
const lists = new WeakMap<ScanResult, readonly Photo[]>();

export function reviewList(scan: ScanResult | null): readonly Photo[] {
  if (!scan) return [];
  let list = lists.get(scan);
  if (!list) {
    list = [...scan.rejected, ...scan.groups.flatMap((g) => g.culled)];
    lists.set(scan, list);
  }
  return list;
}

/** Length of `reviewList` (the side panel shows it on every redraw). */
export function reviewCount(scan: ScanResult | null): number {
  return reviewList(scan).length;
}

/** The tag of a review cell and of the lightbox line. */
export function reviewTag(p: Photo, t: Texts): string {
  return p.cullState === "culled"
    ? t.review.culledTag(roundScore(p.quality.score))
    : verdictLabel(p.quality.verdict, t);
}

/** Moves `photo` from the review into the recall group; no undo snapshot. A photo that is no
 *  longer in the review (a second click on the same cell) changes nothing. */
export function recall(s: PageState, photo: Photo): PageState {
  const scan = s.scan;
  if (!scan || decisionsLocked(s) || s.recalled.some((p) => p.id === photo.id)) return s;
  const isIt = (p: Photo) => p.id === photo.id;
  return {
    ...s,
    recalled: [...s.recalled, photo],
    scan: {
      ...scan,
      rejected: scan.rejected.some(isIt) ? scan.rejected.filter((p) => !isIt(p)) : scan.rejected,
      groups: scan.groups.map((g) =>
        g.culled.some(isIt) ? { ...g, culled: g.culled.filter((p) => !isIt(p)) } : g,
      ),
    },
  };
}

/** Opens `photo` in the lightbox; the focus ring follows it, so the keys go on from there. */
export function openLightbox(s: PageState, photo: Photo): PageState {
  const index = reviewList(s.scan).findIndex((p) => p.id === photo.id);
  return { ...s, lightboxPhoto: photo, reviewFocus: index >= 0 ? index : s.reviewFocus };
}

export function closeLightbox(s: PageState): PageState {
  return s.lightboxPhoto ? { ...s, lightboxPhoto: null } : s;
}

/** "召回这张" in the lightbox: recall, then close. */
export function recallFromLightbox(s: PageState, photo: Photo): PageState {
  if (decisionsLocked(s)) return s;
  return closeLightbox(keepFocusInList(recall(s, photo)));
}

export function showReview(s: PageState): PageState {
  return s.scan ? { ...s, screen: "rejected", reviewFocus: null, lightboxPhoto: null } : s;
}

/** The focus ring after the list shrank: on the same place, or on the last cell. */
function keepFocusInList(s: PageState): PageState {
  if (s.reviewFocus === null) return s;
  const count = reviewCount(s.scan);
  const focus = count === 0 ? null : Math.min(s.reviewFocus, count - 1);
  return focus === s.reviewFocus ? s : { ...s, reviewFocus: focus };
}

export type FocusMove = "left" | "right" | "up" | "down";

/**
 * Moves the focus ring over a grid of `columns` cells a row. The first move puts it on the first
 * cell. Left and right stop at the ends; up stays in the first row; down from a row above the last
 * goes to the cell below, or to the last cell when the row below is shorter.
 */
export function moveReviewFocus(s: PageState, move: FocusMove, columns: number): PageState {
  const count = reviewCount(s.scan);
  if (count === 0) return s;
  if (s.reviewFocus === null) return { ...s, reviewFocus: 0 };
  const at = Math.min(s.reviewFocus, count - 1);
  const row = Math.max(1, Math.floor(columns));
  let next = at;
  switch (move) {
    case "left":
      next = Math.max(0, at - 1);
      break;
    case "right":
      next = Math.min(count - 1, at + 1);
      break;
    case "up":
      next = at - row >= 0 ? at - row : at;
      break;
    case "down":
      if (at + row < count) next = at + row;
      else if (Math.floor(at / row) < Math.floor((count - 1) / row)) next = count - 1;
      break;
  }
  return next === s.reviewFocus ? s : { ...s, reviewFocus: next };
}

/** Enter in the review: the focused photo in the lightbox. */
export function openFocused(s: PageState): PageState {
  const photo = s.reviewFocus === null ? undefined : reviewList(s.scan)[s.reviewFocus];
  return photo ? openLightbox(s, photo) : s;
}

/** C in the review: recall the focused photo; the ring stays on its place, now the next photo. */
export function recallFocused(s: PageState): PageState {
  const photo = s.reviewFocus === null ? undefined : reviewList(s.scan)[s.reviewFocus];
  return photo ? keepFocusInList(recall(s, photo)) : s;
}

/** ←/→ in the lightbox: the neighbouring photo of the review list; the ends stop. */
export function flipLightbox(s: PageState, delta: -1 | 1): PageState {
  if (!s.lightboxPhoto) return s;
  const list = reviewList(s.scan);
  const at = list.findIndex((p) => p.id === s.lightboxPhoto!.id);
  const photo = at < 0 ? undefined : list[at + delta];
  return photo ? openLightbox(s, photo) : s;
}

/** C in the lightbox: recall the photo shown, then close. */
export function recallShown(s: PageState): PageState {
  return s.lightboxPhoto ? recallFromLightbox(s, s.lightboxPhoto) : s;
}

export function showMain(s: PageState): PageState {
  return s.screen === "rejected" ? { ...s, screen: "main", lightboxPhoto: null } : s;
}

export interface ReviewCellView {
  /** The photo, which the cell's clicks open and recall. */
  photo: Photo;
  /** Its place in the review list. */
  index: number;
  thumb: PictureView;
  file: string;
  tag: string;
  recall: string;
  /** The keyboard's focus ring is on this cell. */
  focused: boolean;
  /** The folder is filed: nothing can be recalled. */
  locked: boolean;
}

/** What the cells of the review grid are built from; the grid is windowed, and the cells in view
 *  are built as they are drawn (`reviewCells`). */
export interface ReviewGridView {
  photos: readonly Photo[];
  /** Index of the cell with the focus ring, or null. */
  focus: number | null;
  locked: boolean;
  texts: Texts;
}

/** The cells of photos [first, end) of the grid. */
export function reviewCells(grid: ReviewGridView, first: number, end: number): ReviewCellView[] {
  const cells: ReviewCellView[] = [];
  const last = Math.min(end, grid.photos.length);
  for (let i = Math.max(0, first); i < last; i++) {
    const p = grid.photos[i]!;
    cells.push({
      photo: p,
      index: i,
      thumb: thumbOf(p),
      file: p.filename,
      tag: reviewTag(p, grid.texts),
      recall: grid.texts.review.recall,
      focused: i === grid.focus,
      locked: grid.locked,
    });
  }
  return cells;
}

export interface ReviewView {
  back: string;
  heading: string;
  grid: ReviewGridView;
  /** The line shown instead of an empty grid. */
  empty: string | null;
  /** While the scan runs: how many failed shots it has set aside whose records come with its
   *  result, so are not in the grid yet; null otherwise. */
  pending: string | null;
  /** Files the scan could not read, below the grid; none when there are none. */
  unreadable: {
    heading: string;
    note: string;
    files: { key: string; name: string; reason: string }[];
  } | null;
  lightbox: {
    photo: Photo;
    picture: PictureView;
    file: string;
    info: InfoLine;
    /** The line of faces; empty when it has none or they are unknown. */
    faces: string;
    separator: string;
    tag: string;
    recall: string;
    locked: boolean;
  } | null;
}

export function reviewView(s: PageState, t: Texts): ReviewView {
  const photos = reviewList(s.scan);
  const unreadable = s.scan?.unreadable ?? [];
  const box = s.lightboxPhoto;
  return {
    back: t.review.back,
    heading: t.review.heading(photos.length),
    grid: { photos, focus: s.reviewFocus, locked: decisionsLocked(s), texts: t },
    empty: photos.length === 0 && !(s.scanLive && s.rejectedSoFar > 0) ? t.review.empty : null,
    pending: s.scanLive && s.rejectedSoFar > 0 ? t.review.pendingScan(s.rejectedSoFar) : null,
    unreadable:
      unreadable.length === 0
        ? null
        : {
            heading: t.review.unreadableHeading(unreadable.length),
            note: t.review.unreadableNote,
            files: unreadable.map((u, i) => ({
              key: `${i}:${u.path}`,
              name: fileName(u.path),
              reason: u.reason,
            })),
          },
    lightbox: box && {
      photo: box,
      picture: previewOf(box),
      file: box.filename,
      info: infoLineOf(s, box, t),
      faces: facesLine(s.faces.single.get(box.path), t),
      separator: t.review.lightboxSeparator,
      tag: reviewTag(box, t),
      recall: t.review.recallThis,
      locked: decisionsLocked(s),
    },
  };
}
