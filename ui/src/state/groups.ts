// The list of groups that the arena settles one by one: the scan's groups in the order held,
// then the page's own group of recalled photos while there are any.
import { RECALL_GROUP_ID } from "./types";
import type { Group, PageState } from "./types";

export function groupList(s: Pick<PageState, "scan" | "recalled">): Group[] {
  if (!s.scan) return [];
  if (s.recalled.length === 0) return s.scan.groups;
  return [...s.scan.groups, { id: RECALL_GROUP_ID, photos: s.recalled, culled: [] }];
}

export function currentGroup(s: Pick<PageState, "scan" | "recalled" | "activeGroup">): Group | undefined {
  return groupList(s)[s.activeGroup];
}

export function isDecided(s: Pick<PageState, "winners">, group: Group): boolean {
  return s.winners.has(group.id);
}
