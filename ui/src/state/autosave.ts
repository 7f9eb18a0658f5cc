// The text that the page stores in the folder's state file after every change of its decisions:
// {"picks":[...],"decided":[...],"recalled":[...]} of relative paths, written compactly in that
// key order. Nothing is stored off the main screen, or while nothing is decided or recalled, or
// from the moment the folder is being filed (state/filed.ts).
//
// While a scan still runs with decisions restored from an earlier run, groups that have not
// arrived yet hold decisions only in the file: a save then keeps the file's entries for photos
// the page does not hold yet, and every recalled entry (recalled photos leave the review only
// when the result arrives). Otherwise closing the window mid-scan would lose those decisions.
import { decisionsLocked } from "./filed";
import { groupList } from "./groups";
import { relativePath } from "./paths";
import type { PageState } from "./types";

export interface SessionState {
  picks: string[];
  decided: string[];
  recalled: string[];
}

export function sessionState(s: PageState): SessionState | null {
  if (!s.scan || s.folder === "" || s.screen !== "main" || decisionsLocked(s)) return null;
  const decided = groupList(s).filter((g) => s.winners.has(g.id));
  if (decided.length === 0 && s.recalled.length === 0) return null;
  const kept = new Set(decided.flatMap((g) => s.winners.get(g.id) ?? []));
  const rel = (path: string) => relativePath(s.folder, path);
  const state: SessionState = {
    picks: decided.flatMap((g) => g.photos.filter((p) => kept.has(p.id)).map((p) => rel(p.path))),
    decided: decided.flatMap((g) => g.photos.map((p) => rel(p.path))),
    recalled: s.recalled.map((p) => rel(p.path)),
  };
  if (s.scanLive && s.restore) {
    const held = new Set(s.scan.groups.flatMap((g) => g.photos.map((p) => rel(p.path))));
    const unseen = (path: string) => !held.has(path);
    state.picks.push(...[...s.restore.picks].filter(unseen));
    state.decided.push(...[...s.restore.decided].filter(unseen));
    const recalled = new Set(state.recalled);
    state.recalled.push(...[...s.restore.recalled].filter((path) => !recalled.has(path)));
  }
  return state;
}

/** The state file's text for `s`, or null when nothing is to be saved. */
export function sessionText(s: PageState): string | null {
  const state = sessionState(s);
  return state
    ? JSON.stringify({ picks: state.picks, decided: state.decided, recalled: state.recalled })
    : null;
}

/** Whether a change from `a` to `b` touches what the state file holds or when it may be saved. */
export function sessionInputsChanged(a: PageState, b: PageState): boolean {
  return (
    a.winners !== b.winners ||
    a.recalled !== b.recalled ||
    a.scan !== b.scan ||
    a.folder !== b.folder ||
    a.screen !== b.screen ||
    decisionsLocked(a) !== decisionsLocked(b)
  );
}
