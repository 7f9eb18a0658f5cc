// Shooting information under a file name: which photos need it now, the answers of `photo_info`
// kept by path, and the one compact line (and its longer tooltip) built from an answer.
//
// The answer is asked for when a picture is shown and the line fills in when it arrives; nothing
// waits for it. Until then the line is empty, so the layout does not jump when it comes.
import type { Texts } from "../texts";
import type { PageState, Photo, PhotoInfo } from "./types";

/** Answers kept in the page; the core keeps its own, so a dropped one costs one quick call. */
export const PHOTO_INFO_KEPT = 400;

const TEXT_KEYS = ["exposure", "aperture", "focal_length", "lens", "camera", "taken"] as const;
const NUMBER_KEYS = ["iso", "width", "height", "file_size"] as const;

/** The answer of `photo_info` as the page keeps it; null when it is not an object. A field of
 *  another type than expected counts as unknown. */
export function parsePhotoInfo(answer: unknown): PhotoInfo | null {
  if (answer === null || typeof answer !== "object" || Array.isArray(answer)) return null;
  const a = answer as Record<string, unknown>;
  const info = {} as Record<string, string | number | null>;
  for (const k of TEXT_KEYS) info[k] = typeof a[k] === "string" && a[k] !== "" ? (a[k] as string) : null;
  for (const k of NUMBER_KEYS) {
    const v = a[k];
    info[k] = typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : null;
  }
  return info as unknown as PhotoInfo;
}

/** Keeps the answer for `path`; the oldest answers go beyond PHOTO_INFO_KEPT. */
export function withPhotoInfo(s: PageState, path: string, info: PhotoInfo | null): PageState {
  const next = new Map(s.photoInfo);
  next.delete(path);
  next.set(path, info);
  while (next.size > PHOTO_INFO_KEPT) next.delete(next.keys().next().value!);
  return { ...s, photoInfo: next };
}

export interface InfoLine {
  /** The compact line; empty while the answer is on its way or when the call failed. */
  text: string;
  /** Everything known, one item a line, for the tooltip. */
  title: string;
}

/** The line for a photo: exposure, aperture, ISO, focal length, capture time, lens (else camera).
 *  What differs between two frames of a burst comes first; the lens, which rarely does, last, where
 *  a narrow caption cuts it off (the tooltip still has it). */
export function infoLine(info: PhotoInfo | null | undefined, t: Texts): InfoLine {
  if (!info) return { text: "", title: "" };
  const iso = info.iso !== null ? t.info.iso(info.iso) : null;
  const parts = [info.exposure, info.aperture, iso, info.focal_length, info.taken, info.lens ?? info.camera];
  const shown = parts.filter((p): p is string => p !== null);
  const details = [
    info.camera,
    info.lens,
    info.width !== null && info.height !== null ? t.info.pixels(info.width, info.height) : null,
    info.file_size !== null ? t.info.fileSize(info.file_size) : null,
  ].filter((p): p is string => p !== null);
  return {
    text: shown.length > 0 ? shown.join(t.info.separator) : t.info.none,
    title: [...shown, ...details.filter((d) => !shown.includes(d))].join("\n"),
  };
}

/** The line for `photo` from what the state holds. */
export function infoLineOf(s: Pick<PageState, "photoInfo">, photo: Photo, t: Texts): InfoLine {
  return infoLine(s.photoInfo.get(photo.path), t);
}
