// Safe clicks: a click that decides is ignored for CLICK_GUARD_MS after the pair on screen
// changed. The second click of a double-click on a duel image then lands on the new pair and
// must not decide the next round too; the same holds for a pick button, "全要", "全不要" and
// "确认入选", whose place stays the same while the photos behind them change. Keys are not
// guarded: a key press is meant for what is on screen when it is pressed.
import { arenaView } from "./arenaView";
import type { PageState } from "./types";

/** How long a click that decides is ignored after the photos on screen changed. */
export const CLICK_GUARD_MS = 300;

/** What a deciding click acts on: the group, and its pair or that it shows the single view. */
export function pairOnScreen(s: PageState): string {
  if (s.screen !== "main") return "";
  const view = arenaView(s);
  switch (view.kind) {
    case "duel": return `${view.group.id}:${s.duel.champ}-${s.duel.challenger}`;
    case "single": return `${view.group.id}:${view.decided ? "decided" : "single"}`;
    default: return "";
  }
}

/** Whether a deciding click at `now` counts, when the pair on screen changed at `changedAt`. */
export function clickAccepted(changedAt: number, now: number): boolean {
  return now - changedAt >= CLICK_GUARD_MS;
}

/** The time the pair on screen last changed, after a change from `before` to `after` at `now`. */
export function pairChangedAt(before: PageState, after: PageState, was: number, now: number): number {
  return pairOnScreen(before) === pairOnScreen(after) ? was : now;
}
