// The review of the photos the scan set aside (rejected by verdict, then each group's culled
// photos) and `recall`, which moves one of them into the page's own recall group. Recalling takes
// the photo out of the page's copy of the scan; the scan's counts stay as the scan reported them.
import type { Texts } from "../texts";
import { roundScore, shownCoreText, verdictLabel } from "./labels";
import { fileName } from "./paths";
import { previewOf, thumbOf, type PictureView } from "./pictureView";
import type { PageState, Photo, ScanResult } from "./types";

export function reviewList(scan: ScanResult | null): Photo[] {
  if (!scan) return [];
  return [...scan.rejected, ...scan.groups.flatMap((g) => g.culled)];
}

/** Length of `reviewList` without building it: the side panel shows it on every redraw. */
export function reviewCount(scan: ScanResult | null): number {
  if (!scan) return 0;
  return scan.groups.reduce((n, g) => n + g.culled.length, scan.rejected.length);
}

/** The tag of a review cell and of the lightbox line. */
export function reviewTag(p: Photo, t: Texts): string {
  return p.cullState === "culled" ? t.review.culledTag(roundScore(p.quality.score)) : verdictLabel(p.quality.verdict, t);
}

/** Moves `photo` from the review into the recall group; no undo snapshot. A photo that is no
 *  longer in the review (a second click on the same cell) changes nothing. */
export function recall(s: PageState, photo: Photo): PageState {
  const scan = s.scan;
  if (!scan || s.recalled.some((p) => p.id === photo.id)) return s;
  const isIt = (p: Photo) => p.id === photo.id;
  return {
    ...s,
    recalled: [...s.recalled, photo],
    scan: {
      ...scan,
      rejected: scan.rejected.some(isIt) ? scan.rejected.filter((p) => !isIt(p)) : scan.rejected,
      groups: scan.groups.map((g) => g.culled.some(isIt) ? { ...g, culled: g.culled.filter((p) => !isIt(p)) } : g),
    },
  };
}

export function openLightbox(s: PageState, photo: Photo): PageState {
  return { ...s, lightboxPhoto: photo };
}

export function closeLightbox(s: PageState): PageState {
  return s.lightboxPhoto ? { ...s, lightboxPhoto: null } : s;
}

/** "召回这张" in the lightbox: recall, then close. */
export function recallFromLightbox(s: PageState, photo: Photo): PageState {
  return closeLightbox(recall(s, photo));
}

export function showReview(s: PageState): PageState {
  return s.scan ? { ...s, screen: "rejected" } : s;
}

export function showMain(s: PageState): PageState {
  return s.screen === "rejected" ? { ...s, screen: "main", lightboxPhoto: null } : s;
}

export interface ReviewCellView {
  /** The photo, which the cell's clicks open and recall. */
  photo: Photo;
  thumb: PictureView;
  tag: string;
  recall: string;
}

export interface ReviewView {
  back: string;
  heading: string;
  cells: ReviewCellView[];
  /** The line shown instead of an empty grid. */
  empty: string | null;
  /** Files the scan could not read, below the grid; none when there are none. */
  unreadable: { heading: string; note: string; files: { key: string; name: string; reason: string }[] } | null;
  lightbox: { photo: Photo; picture: PictureView; file: string; separator: string; tag: string; recall: string } | null;
}

export function reviewView(s: PageState, t: Texts): ReviewView {
  const photos = reviewList(s.scan);
  const unreadable = s.scan?.unreadable ?? [];
  const box = s.lightboxPhoto;
  return {
    back: t.review.back,
    heading: t.review.heading(photos.length),
    cells: photos.map((p) => ({ photo: p, thumb: thumbOf(p), tag: reviewTag(p, t), recall: t.review.recall })),
    empty: photos.length === 0 ? t.review.empty : null,
    unreadable: unreadable.length === 0 ? null : {
      heading: t.review.unreadableHeading(unreadable.length),
      note: t.review.unreadableNote,
      files: unreadable.map((u, i) => ({ key: `${i}:${u.path}`, name: fileName(u.path), reason: shownCoreText(u.reason, t) })),
    },
    lightbox: box && {
      photo: box,
      picture: previewOf(box),
      file: box.filename,
      separator: t.review.lightboxSeparator,
      tag: reviewTag(box, t),
      recall: t.review.recallThis,
    },
  };
}
