// Filing the folder: the split of every photo of the scan into picks, candidates and rejects, the
// confirmation text, what `finalize` is sent, and the result line. Photos of undecided groups and
// every culled photo are candidates; only set-aside photos are rejects.
//
// No filing while the scan runs, paused or not: the page holds only the groups sent so far, so a
// filing then would move those and leave every later photo loose in the folder while the page
// called it filed. A stopped scan has ended: its photos can be filed, and the ones it never
// reached stay where they are, which the confirmation says.
import { decisionsLocked } from "./filed";
import type { FilingCounts, Texts } from "../texts";
import { decisionCounts, groupList } from "./groups";
import type { PageState, Photo, Unreadable } from "./types";

export interface FinalizeSplit {
  picks: Photo[];
  candidates: Photo[];
  rejects: Photo[];
  /** Files without a record: never sent, they stay where they are. */
  unreadable: Unreadable[];
  /** Photos found that a stopped scan never reached: never sent, they stay where they are. */
  notScanned: number;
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
  // Every photo the scan reached has a record or an unreadable entry; the rest were never read.
  const reached = picks.length + candidates.length + scan.rejected.length + scan.unreadable.length;
  return {
    picks,
    candidates,
    rejects: scan.rejected,
    unreadable: scan.unreadable,
    notScanned: Math.max(0, s.scanTotal - reached),
  };
}

/** Kept photos of the listed groups: the side panel's count and the finalize button's number. */
export function pickedCount(s: Pick<PageState, "scan" | "recalled" | "winners">): number {
  return decisionCounts(s).picked;
}

/** The scan of the current folder has been started and has not answered: paused counts too. */
export function scanRunning(s: Pick<PageState, "scanLive">): boolean {
  return s.scanLive;
}

/** The finalize button works only once the scan has ended, once a photo is kept, so three empty
 *  lists are never filed, and only once per folder: a filed folder's photos have moved. */
export function canFinalize(
  s: Pick<PageState, "scan" | "recalled" | "winners" | "filed" | "filing" | "scanLive">,
): boolean {
  return !decisionsLocked(s) && !scanRunning(s) && pickedCount(s) > 0;
}

/** Why the finalize button is off, when waiting is the reason; null otherwise (no kept photo
 *  needs no words, and a filed folder's button says so itself). */
export function finalizeWaitReason(s: Pick<PageState, "scanLive">, t: Texts): string | null {
  return scanRunning(s) ? t.finalize.scanning : null;
}

/** F: the controller files once the scan has ended; while it runs, the hint line says why
 *  nothing happens. */
export function fileKey(s: PageState): PageState {
  return scanRunning(s) && s.notice !== "scanRunning" ? { ...s, notice: "scanRunning" } : s;
}

export function withoutNotice(s: PageState): PageState {
  return s.notice === null ? s : { ...s, notice: null };
}

/** The hint line's text for a notice. */
export function noticeText(s: Pick<PageState, "notice">, t: Texts): string | null {
  return s.notice === "scanRunning" ? t.finalize.scanning : null;
}

/** The confirmation's text; it tells how many unreadable and unscanned photos stay where they are. */
export function confirmMessage(split: FinalizeSplit, t: Texts): string {
  const counts = {
    rejects: split.rejects.length,
    candidates: split.candidates.length,
    picks: split.picks.length,
  };
  return t.finalize.confirmMessage(counts, split.unreadable.length, split.notScanned);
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

/** The result line from the counts that `finalize` answered. */
export function finalizeDoneMessage(answer: unknown, t: Texts): string {
  const c = (answer ?? {}) as Record<string, unknown>;
  const counts: FilingCounts = {
    rejects: count(c.rejects),
    candidates: count(c.candidates),
    picks: count(c.picks),
  };
  return t.finalize.done(counts) + notFiledPart(c.not_filed, t);
}

/** Photos that a file of theirs kept in place: all their files stayed together where they were. */
function notFiledPart(v: unknown, t: Texts): string {
  if (!Array.isArray(v) || v.length === 0) return "";
  const first = (v[0] ?? {}) as Record<string, unknown>;
  return t.finalize.notFiled(v.length, typeof first.reason === "string" ? first.reason : "");
}

export function finalizeFailedMessage(error: string, t: Texts): string {
  return t.finalize.failed(error);
}

function count(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0;
}

export function withFinalizeMessage(s: PageState, folder: string, message: string): PageState {
  // A result that arrives after the user went on to another folder belongs to no visible run.
  return s.folder === folder ? { ...s, finalizeMessage: message } : s;
}
