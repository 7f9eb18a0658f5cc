// Filing the folder: the split of every photo of the scan into picks, candidates and rejects, the
// confirmation text, what `finalize` is sent, and the result line. Photos of undecided groups and
// every culled photo are candidates; only set-aside photos are rejects.
import { groupList } from "./groups";
import type { PageState, Photo } from "./types";

/** Title of the native confirmation. */
export const CONFIRM_TITLE = "确认归档";

export interface FinalizeSplit {
  picks: Photo[];
  candidates: Photo[];
  rejects: Photo[];
}

/** One photo as `finalize` receives it. */
export interface PhotoFiles {
  path: string;
  raw_path: string | null;
}

export function finalizeSplit(s: PageState): FinalizeSplit | null {
  const scan = s.scan;
  if (!scan) return null;
  const list = groupList(s);
  const kept = new Set(list.flatMap((g) => s.winners.get(g.id) ?? []));
  const picks: Photo[] = [];
  const candidates: Photo[] = [];
  for (const g of list) for (const p of g.photos) (kept.has(p.id) ? picks : candidates).push(p);
  for (const g of scan.groups) candidates.push(...g.culled);
  return { picks, candidates, rejects: scan.rejected };
}

/** Kept photos of the listed groups: the side panel's count and the finalize button's number. */
export function pickedCount(s: Pick<PageState, "scan" | "recalled" | "winners">): number {
  return groupList(s).reduce((n, g) => n + (s.winners.get(g.id)?.length ?? 0), 0);
}

/** The finalize button works only once a photo is kept, so three empty lists are never filed. */
export function canFinalize(s: Pick<PageState, "scan" | "recalled" | "winners">): boolean {
  return pickedCount(s) > 0;
}

export function confirmMessage(split: FinalizeSplit): string {
  return [
    `1_淘汰废片 ${split.rejects.length} 张（机器判定的糊/过曝，可翻查）`,
    `2_备选 ${split.candidates.length} 张（含近似片，可能有好片，建议扫一眼）`,
    `3_精选 ${split.picks.length} 张（你选中的）`,
    "",
    "照片将移动到源文件夹下的三个子文件夹（同盘瞬时移动，可手动搬回）。",
  ].join("\n");
}

export function photoFiles(p: Photo): PhotoFiles {
  return { path: p.path, raw_path: p.raw_path ?? null };
}

/** The arguments of `finalize`. */
export function finalizeArgs(folder: string, split: FinalizeSplit) {
  return {
    folder,
    rejects: split.rejects.map(photoFiles),
    candidates: split.candidates.map(photoFiles),
    picks: split.picks.map(photoFiles),
  };
}

export function finalizeDoneMessage(counts: unknown): string {
  const c = (counts ?? {}) as Record<string, unknown>;
  return `归档完成：淘汰 ${count(c.rejects)} · 备选 ${count(c.candidates)} · 精选 ${count(c.picks)}`;
}

export function finalizeFailedMessage(error: string): string {
  return `归档失败：${error}`;
}

function count(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0;
}

export function withFinalizeMessage(s: PageState, folder: string, message: string): PageState {
  // A result that arrives after the user went on to another folder belongs to no visible run.
  return s.folder === folder ? { ...s, finalizeMessage: message } : s;
}
