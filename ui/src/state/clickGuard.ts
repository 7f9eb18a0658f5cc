// Safe clicks: a click that decides is ignored for CLICK_GUARD_MS after the pair on screen
// changed, and the later clicks of a double- or triple-click (as the system counts them) are
// ignored when the pair changed since its first click. The second click of a double-click on a duel image
// then lands on the new pair and must not decide the next round too, however slowly the user
// double-clicks; the same holds for a pick button, "全要", "全不要", "确认入选" and "重新 PK", whose
// place stays the same while the photos behind them change. Keys are not guarded: a key press is
// meant for what is on screen when it is pressed.
import { arenaView } from "./arenaView";
import type { PageState } from "./types";

/** How long a click that decides is ignored after the photos on screen changed. */
export const CLICK_GUARD_MS = 300;

/** What the guard remembers, in milliseconds of one clock. */
export interface ClickGuard {
  /** When the pair on screen last changed. */
  changedAt: number;
  /** When the first click of the last single, double or triple click that decides came. */
  seriesAt: number;
}

export const NO_CLICKS: ClickGuard = {
  changedAt: Number.NEGATIVE_INFINITY,
  seriesAt: Number.NEGATIVE_INFINITY,
};

/** What a deciding click acts on: the group, and its pair or that it shows the single view. */
export function pairOnScreen(s: PageState): string {
  if (s.screen !== "main") return "";
  const view = arenaView(s);
  switch (view.kind) {
    case "duel":
      return `${view.group.id}:${s.duel.champ}-${s.duel.challenger}`;
    case "single":
      return `${view.group.id}:${view.decided ? "decided" : "single"}`;
    default:
      return "";
  }
}

/** Whether a deciding click at `now` counts; `detail` is the click's count within a
 *  double-click (1 for a single click, 2 for the second click of a double-click, ...). */
export function clickAccepted(g: ClickGuard, now: number, detail = 1): boolean {
  if (now - g.changedAt < CLICK_GUARD_MS) return false;
  return detail < 2 || g.changedAt < g.seriesAt;
}

/** The guard after a change of the state from `before` to `after` at `now`. */
export function pairChanged(g: ClickGuard, before: PageState, after: PageState, now: number): ClickGuard {
  return pairOnScreen(before) === pairOnScreen(after) ? g : { ...g, changedAt: now };
}

/** The guard after a deciding click at `now`: a single click starts a series. */
export function clicked(g: ClickGuard, now: number, detail = 1): ClickGuard {
  return detail < 2 ? { ...g, seriesAt: now } : g;
}
