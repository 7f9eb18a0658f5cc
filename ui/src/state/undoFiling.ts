// Undoing a filing: the button "撤销归档" beside the result of a finalize, and on the welcome
// screen for a folder that was filed and holds no photo any more; its confirmation; the line that
// tells what came back. After an undo the page scans the folder again, and the decisions come
// back from the state file that the undo restored.
import type { Texts } from "../texts";
import type { PageState } from "./types";

/** A file that `undo_finalize` left where it is, and why. */
export interface KeptFile {
  path: string;
  reason: string;
}

/** How many kept files the result line names; the rest are counted. */
export const KEPT_NAMED_MAX = 3;

function fileName(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}

function keptFiles(v: unknown): KeptFile[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((k) => {
    const o = (k ?? {}) as Record<string, unknown>;
    return typeof o.path === "string" && typeof o.reason === "string"
      ? [{ path: o.path, reason: o.reason }]
      : [];
  });
}

function count(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0;
}

/** The line after an undo: what came back, and which files stayed and why. */
export function undoDoneMessage(answer: unknown, t: Texts): string {
  const a = (answer ?? {}) as Record<string, unknown>;
  const kept = keptFiles(a.kept);
  const line = t.undoFiling.done(count(a.restored));
  if (kept.length === 0) return line;
  const named = kept.slice(0, KEPT_NAMED_MAX).map((k) => ({ name: fileName(k.path), reason: k.reason }));
  return line + t.undoFiling.kept(named, kept.length);
}

/** The answer of `load_filing_journal`: the number of photos the last filing moved, or null. */
export function filedPhotos(answer: unknown): number | null {
  if (answer === null || typeof answer !== "object") return null;
  return count((answer as Record<string, unknown>).photos);
}

/**
 * The scan numbered `tag`, of `folder`, found no photo, and the folder holds a filing journal:
 * the welcome screen says so and offers the undo. The journal is read as a task and may answer
 * late: dropped when the user has moved on, to another folder or to another run of the same one.
 */
export function folderWasFiled(s: PageState, tag: number, folder: string, photos: number): PageState {
  if (s.scanTag !== tag || s.folder !== folder || s.screen !== "welcome") return s;
  return { ...s, filedPhotos: photos };
}

/** A finalize of `folder` succeeded: the folder is filed (decisions locked, nothing saved, the
 *  finalize button off) and its result line offers the undo. */
export function filingDone(s: PageState, folder: string): PageState {
  return s.folder === folder ? { ...s, canUndoFiling: true, filed: true, filing: false } : s;
}

/** The undo of `folder` failed: the text goes where the button was. */
export function undoFailed(s: PageState, folder: string, error: string, t: Texts): PageState {
  if (s.folder !== folder) return s;
  const message = t.undoFiling.failed(error);
  if (s.screen === "welcome") return { ...s, errorText: message, filedPhotos: null };
  return { ...s, finalizeMessage: message, canUndoFiling: false };
}

/** The welcome screen's line and button for a folder whose photos were all filed. */
export function filedView(s: PageState, t: Texts): { line: string; button: string } | null {
  return s.filedPhotos === null
    ? null
    : { line: t.undoFiling.filedFolder(s.filedPhotos), button: t.undoFiling.button };
}
