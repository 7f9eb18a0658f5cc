// Texts derived from photo records, shared by the scanning screen, the arena and review.
import type { Texts, VerdictName } from "../texts";
import type { Photo } from "./types";

/** A verdict's tag text; a verdict the table does not know shows as it came. */
export function verdictLabel(verdict: string, t: Texts): string {
  return Object.hasOwn(t.verdicts, verdict) ? t.verdicts[verdict as VerdictName] : verdict;
}

/** A quality score as a whole number, halves rounded upward; a missing score reads 0. */
export function roundScore(score: number | null | undefined): number {
  return typeof score === "number" && Number.isFinite(score) ? Math.floor(score + 0.5) : 0;
}

export interface CaptionTag {
  text: string;
  /** The rating tag, drawn in its own colours. */
  star: boolean;
  /** Shown on hover: for the rating tag, where the stars were found. */
  title?: string;
}

/** The tags of a photo's caption in the arena, in display order. */
export function captionTags(
  p: Pick<Photo, "rating" | "rating_source" | "raw_path" | "is_raw">,
  t: Texts,
): CaptionTag[] {
  const tags: CaptionTag[] = [];
  if (p.rating > 0) {
    const source = p.rating_source ?? "";
    tags.push({
      text: t.arena.protectedStars(p.rating),
      star: true,
      ...(source !== "" ? { title: t.arena.ratingFrom(p.rating, source) } : {}),
    });
  }
  if (p.raw_path) tags.push({ text: t.arena.rawPair, star: false });
  if (p.is_raw) tags.push({ text: t.arena.rawOnly, star: false });
  return tags;
}
