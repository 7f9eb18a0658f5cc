// Decisions of an earlier run, read from the folder's state file, applied to the groups of a new
// scan. The state file is not read yet, so `restore` stays none and these steps restore nothing;
// they mark where the batches and the result pass through restoring.
import type { Group, PageState, Photo, Restore, ScanResult } from "./types";

/** What the scan's answer brings back: the result without recalled photos, their decisions. */
export interface ResultRestore {
  result: ScanResult;
  winners: ReadonlyMap<number, readonly number[]>;
  recalled: Photo[];
}

/** Restore on a batch of groups: decisions of groups whose photos were all decided before. */
export function restoreOnBatch(s: PageState, _batch: readonly Group[]): PageState {
  return s;
}

/** Restore on the scan result: recalled photos leave review, decided groups get their picks. */
export function restoreOnResult(_restore: Restore, result: ScanResult): ResultRestore {
  return { result, winners: new Map(), recalled: [] };
}
