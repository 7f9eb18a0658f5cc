// What an image on the page needs: the cache file to show, its alternative text and how to turn
// it upright. Views get these instead of whole records, so they redraw only when one changes.
import { orientationOf, type Orientation } from "./orientation";
import type { Photo } from "./types";

export interface PictureView {
  /** Absolute path of a cache file (thumbnail or preview). */
  path: string;
  alt: string;
  orientation: Orientation;
}

export function thumbOf(p: Photo): PictureView {
  return { path: p.thumb_path, alt: p.filename, orientation: orientationOf(p.orientation) };
}

export function previewOf(p: Photo): PictureView {
  return { path: p.preview_path, alt: p.filename, orientation: orientationOf(p.orientation) };
}
