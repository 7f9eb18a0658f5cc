// Exporting the picks: "导出精选…" in the side panel, and beside the result line once the folder is
// filed. The user chooses a folder in the native chooser; `export_winners` copies the kept photos
// there with their RAW files and sidecars, and leaves the originals where they are.
//
// Before filing the picks are copied from where the scan found them. After filing they have moved
// (and may carry a suffix), so the paths are the ones `finalize` answered in `filed_picks`.
//
// Everything here belongs to one run: it is stored with the run's `scanTag`, and a state of an
// older run (another folder, the rescan after an undo) reads as nothing.
import type { Texts } from "../texts";
import { finalizeSplit, photoFiles, type PhotoFiles } from "./finalize";
import type { PageState } from "./types";

export type ExportStatus =
  | { kind: "idle" }
  /** `export_winners` has been sent with `photos` photos, has handled `done` so far (as its
   *  "export-progress" events tell), and has not answered. */
  | { kind: "running"; photos: number; done: number }
  | { kind: "done"; copied: number; dest: string }
  | { kind: "failed"; error: string };

export interface ExportPicks {
  /** The run this belongs to. */
  tag: number;
  status: ExportStatus;
  /** The picks at their new paths, as the run's `finalize` answered them; null before filing. */
  filedPicks: PhotoFiles[] | null;
}

export const NO_EXPORT: ExportPicks = { tag: -1, status: { kind: "idle" }, filedPicks: null };

function current(s: Pick<PageState, "exportPicks" | "scanTag">): ExportPicks {
  return s.exportPicks.tag === s.scanTag ? s.exportPicks : { ...NO_EXPORT, tag: s.scanTag };
}

/** The `filed_picks` of a `finalize` answer; malformed entries are left out. */
export function filedPicksOf(answer: unknown): PhotoFiles[] {
  const list = (answer as Record<string, unknown> | null)?.filed_picks;
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry) => {
    const o = (entry ?? {}) as Record<string, unknown>;
    if (typeof o.path !== "string" || o.path === "") return [];
    return [{ path: o.path, raw_path: typeof o.raw_path === "string" ? o.raw_path : null }];
  });
}

/** `finalize` of the run numbered `tag` answered: its picks are now where the answer says. */
export function withFiledPicks(s: PageState, tag: number, answer: unknown): PageState {
  if (s.scanTag !== tag) return s;
  return { ...s, exportPicks: { ...current(s), filedPicks: filedPicksOf(answer) } };
}

/** The photos that an export copies now: the kept photos, where they are now. */
export function photosToExport(s: PageState): PhotoFiles[] {
  if (s.filed) return current(s).filedPicks ?? [];
  return finalizeSplit(s)?.picks.map(photoFiles) ?? [];
}

export function exporting(s: PageState): boolean {
  return current(s).status.kind === "running";
}

/** `export_winners` of the run numbered `tag` has been sent with `photos` photos. */
export function exportStarted(s: PageState, tag: number, photos: number): PageState {
  if (s.scanTag !== tag) return s;
  return { ...s, exportPicks: { ...current(s), status: { kind: "running", photos, done: 0 } } };
}

/** An "export-progress" event: `done` of `total` photos handled. Only the running export of the
 *  current run takes it (one runs at a time); a late event of an earlier run finds none. */
export function onExportProgress(s: PageState, payload: unknown): PageState {
  const status = current(s).status;
  const p = (payload ?? {}) as Record<string, unknown>;
  if (status.kind !== "running" || typeof p.done !== "number" || !Number.isFinite(p.done)) return s;
  const done = Math.min(Math.max(0, Math.floor(p.done)), status.photos);
  if (done <= status.done) return s;
  return { ...s, exportPicks: { ...current(s), status: { ...status, done } } };
}

/** `export_winners` of the run numbered `tag` answered `answer` (the number of photos copied). */
export function exportDone(s: PageState, tag: number, answer: unknown, dest: string): PageState {
  if (s.scanTag !== tag) return s;
  const copied =
    typeof answer === "number" && Number.isFinite(answer) && answer >= 0 ? Math.floor(answer) : 0;
  return { ...s, exportPicks: { ...current(s), status: { kind: "done", copied, dest } } };
}

/** `export_winners` of the run numbered `tag` failed with the core's `error` text. */
export function exportFailed(s: PageState, tag: number, error: string): PageState {
  if (s.scanTag !== tag) return s;
  return { ...s, exportPicks: { ...current(s), status: { kind: "failed", error } } };
}

export interface ExportView {
  /** The button "导出精选…"; null while there is nothing to export. */
  button: { label: string; disabled: boolean } | null;
  /** Where the button stands: beside the filing result line, or under the finalize button. */
  besideResult: boolean;
  /** The progress or result line; empty when there is none. */
  line: string;
}

export function exportView(s: PageState, t: Texts): ExportView {
  const status = current(s).status;
  const photos = photosToExport(s).length;
  const line =
    status.kind === "running"
      ? t.exportPicks.running(status.done, status.photos)
      : status.kind === "done"
        ? t.exportPicks.done(status.copied, status.dest)
        : status.kind === "failed"
          ? t.exportPicks.failed(status.error)
          : "";
  return {
    button:
      photos > 0 && !s.filing ? { label: t.exportPicks.button, disabled: status.kind === "running" } : null,
    besideResult: s.finalizeMessage !== "",
    line,
  };
}
