// The photos whose pictures the page shows at full size now: the duel's pair, the single view's
// photo, or the lightbox's. Their shooting information is asked for as they appear.
import { arenaView } from "./arenaView";
import type { PageState, Photo } from "./types";

export function photosOnScreen(s: PageState): Photo[] {
  if (s.screen === "rejected") return s.lightboxPhoto ? [s.lightboxPhoto] : [];
  if (s.screen !== "main") return [];
  const view = arenaView(s);
  switch (view.kind) {
    case "duel":
      return [view.left, view.right];
    case "single":
      return view.photo ? [view.photo] : [];
    default:
      return [];
  }
}
