// What the scanning screen draws, computed from the state: the current photo, the strip of the
// entries before it, and the footer's bar and count line.
import type { Texts } from "../texts";
import { verdictLabel } from "./labels";
import { orientationOf } from "./orientation";
import type { PictureView } from "./pictureView";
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

export function progressLine(s: Pick<PageState, "progress" | "rejectedSoFar">, t: Texts): string {
  return t.scanning.progress(s.progress.done, s.progress.total, s.rejectedSoFar);
}

export function pauseLabel(paused: boolean, t: Texts): string {
  return paused ? t.scanning.resume : t.scanning.pause;
}

export interface StripEntryView {
  /** Stable while the strip moves on: the thumbnail, numbered when the same one comes again. */
  key: string;
  picture: PictureView;
  bad: boolean;
}

export interface ScanViewModel {
  current: { picture: PictureView; file: string; tag: string | null } | null;
  preparing: string;
  strip: StripEntryView[];
  barPercent: number;
  count: string;
  pause: string;
  stop: string;
  /** The scan is paused: the screen then settles on its last photo at once. */
  paused: boolean;
}

export function scanViewModel(s: PageState, t: Texts): ScanViewModel {
  const { current, strip } = scanStage(s.recentThumbs);
  const seen = new Map<string, number>();
  return {
    current: current && {
      picture: pictureOf(current),
      file: current.file,
      tag: current.verdict !== "ok" ? verdictLabel(current.verdict, t) : null,
    },
    preparing: t.scanning.preparing,
    strip: strip.map((e) => {
      const n = (seen.get(e.thumb) ?? 0) + 1;
      seen.set(e.thumb, n);
      return { key: `${e.thumb}#${n}`, picture: pictureOf(e), bad: e.verdict !== "ok" };
    }),
    barPercent: barPercent(s.progress),
    count: progressLine(s, t),
    pause: pauseLabel(s.paused, t),
    paused: s.paused,
    stop: t.scanning.stop,
  };
}

function pictureOf(e: RecentThumb): PictureView {
  return { path: e.thumb, alt: e.file, orientation: orientationOf(e.orientation) };
}
