// What the scanning screen draws, computed from the state: the current photo, the strip of the
// entries before it, and the footer's bar and count line.
import type { PageState, RecentThumb } from "./types";

/** Entries shown in the strip before the current photo. */
export const STRIP_LENGTH = 12;

export interface ScanStage {
  current: RecentThumb | null;
  strip: RecentThumb[];
}

export function scanStage(recent: readonly RecentThumb[]): ScanStage {
  const n = recent.length;
  if (n === 0) return { current: null, strip: [] };
  return { current: recent[n - 1]!, strip: recent.slice(Math.max(0, n - 1 - STRIP_LENGTH), n - 1) };
}

/** Width of the bar's fill in per cent; empty while the total is unknown. */
export function barPercent(p: PageState["progress"]): number {
  if (p.total <= 0) return 0;
  return Math.min(100, (100 * p.done) / p.total);
}

export function progressLine(s: Pick<PageState, "progress" | "rejectedSoFar">): string {
  return `${s.progress.done} / ${s.progress.total} · 已剔除 ${s.rejectedSoFar} 张`;
}

export function pauseLabel(paused: boolean): string {
  return paused ? "▶ 继续" : "⏸ 暂停";
}
