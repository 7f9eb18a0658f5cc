// The review of the photos the scan set aside (rejected by verdict, then each group's culled
// photos) and `recall`, which moves one of them into the page's own recall group. Recalling takes
// the photo out of the page's copy of the scan; the scan's counts stay as the scan reported them.
import { roundScore, verdictLabel } from "./labels";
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
export function reviewTag(p: Photo): string {
  return p.cullState === "culled" ? `评分截断 ${roundScore(p.quality.score)}分` : verdictLabel(p.quality.verdict);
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
