// Fixed texts derived from photo records, shared by the scanning screen, the arena and review.
import type { Photo } from "./types";

export const verdictLabels: Readonly<Record<string, string>> = {
  blurry: "模糊",
  overexposed: "过曝",
  underexposed: "欠曝过狠",
  culled: "评分截断",
};

/** A verdict's tag text; a verdict the table does not know shows as it came. */
export function verdictLabel(verdict: string): string {
  return verdictLabels[verdict] ?? verdict;
}

/** A quality score as a whole number, halves rounded upward; a missing score reads 0. */
export function roundScore(score: number | null | undefined): number {
  return typeof score === "number" && Number.isFinite(score) ? Math.floor(score + 0.5) : 0;
}

/** The tags of a photo's caption in the arena, in display order. */
export function captionTags(p: Pick<Photo, "rating" | "raw_path" | "is_raw">): { text: string; star: boolean }[] {
  const tags: { text: string; star: boolean }[] = [];
  if (p.rating > 0) tags.push({ text: "★".repeat(p.rating) + " 受保护", star: true });
  if (p.raw_path) tags.push({ text: "RAW+JPG", star: false });
  if (p.is_raw) tags.push({ text: "RAW", star: false });
  return tags;
}
