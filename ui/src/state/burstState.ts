// The state of the ways to settle a group beside the duel: the filmstrip's pin and marks, a
// keep-best that waits for its digit, and the compare grid. None of it is a decision: decisions
// stay in `winners` and in the duel's own record (`Duel.out` and `Duel.kept`), so the state file
// and undo see only what the duel has always made.

/** A pane's verdict in the compare grid: kept, let go, or not said yet. */
export type PaneMark = "keep" | "out" | null;

export interface CompareState {
  /** Indexes into the group's `photos`, one per pane, in the panes' order. */
  frames: readonly number[];
  /** The verdict of each pane. */
  marks: readonly PaneMark[];
}

export interface BurstState {
  /** The champion is held (P): the strip's steps then reach every other frame, those let go too. */
  pinned: boolean;
  /** Indexes into the group's `photos` that the user marked in the strip for the compare grid. */
  marked: readonly number[];
  /** K was pressed: the next digit keeps that many of the best frames. */
  keepPending: boolean;
  /** The compare grid, while it is open. */
  compare: CompareState | null;
}

export const NO_BURST: BurstState = { pinned: false, marked: [], keepPending: false, compare: null };

/** Panes in the compare grid at most. */
export const COMPARE_PANES = 4;
