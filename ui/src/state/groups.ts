// The list of groups that the arena settles one by one: the scan's groups in the order held,
// then the page's own group of recalled photos while there are any.
import { RECALL_GROUP_ID } from "./types";
import type { Group, PageState, Winners } from "./types";

export function groupList(s: Pick<PageState, "scan" | "recalled">): Group[] {
  if (!s.scan) return [];
  if (s.recalled.length === 0) return s.scan.groups;
  return [...s.scan.groups, { id: RECALL_GROUP_ID, photos: s.recalled, culled: [] }];
}

export function currentGroup(s: Pick<PageState, "scan" | "recalled" | "activeGroup">): Group | undefined {
  return groupList(s)[s.activeGroup];
}

/** The side panel's counts: groups of the list with a decision, and the photos kept in them. */
export interface DecisionCounts {
  decided: number;
  picked: number;
}

/** The counts are read several times for every redraw and a shoot can have thousands of groups:
 *  the answer is kept with what it was counted from, under the decisions it counted (held weakly,
 *  so a scan the page has let go of is not kept alive by its counts). */
const counted = new WeakMap<Winners, { scan: unknown; recalled: unknown; counts: DecisionCounts }>();

export function decisionCounts(s: Pick<PageState, "scan" | "recalled" | "winners">): DecisionCounts {
  const was = counted.get(s.winners);
  if (was && was.scan === s.scan && was.recalled === s.recalled) return was.counts;
  const counts = { decided: 0, picked: 0 };
  for (const g of groupList(s)) {
    const kept = s.winners.get(g.id);
    if (kept === undefined) continue;
    counts.decided++;
    counts.picked += kept.length;
  }
  counted.set(s.winners, { scan: s.scan, recalled: s.recalled, counts });
  return counts;
}
