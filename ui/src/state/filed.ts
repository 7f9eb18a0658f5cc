// The closed filing step. From the moment `finalize` is sent until another folder is chosen, the
// decisions of the folder are locked: steps, decisions, re-duels, undo and recalls do nothing,
// nothing is saved to the state file and the finalize button is off. While `finalize` runs the
// lists have gone to the core already, and a state file written then would outlive the filing
// (it removes the state file when it ends); once filed, the photos have moved. A failed finalize
// lifts the lock, so the user can try again.
import type { PageState } from "./types";

export function decisionsLocked(s: Pick<PageState, "filed" | "filing">): boolean {
  return s.filed || s.filing;
}

/** `finalize` of `folder` has been sent. */
export function filingStarted(s: PageState, folder: string): PageState {
  return s.folder === folder ? { ...s, filing: true } : s;
}

/** `finalize` of `folder` failed: the decisions are open again. */
export function filingFailed(s: PageState, folder: string): PageState {
  return s.folder === folder ? { ...s, filing: false } : s;
}
