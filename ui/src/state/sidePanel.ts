// The texts of the side panel: the head row's counts, the summary line, each group row's label and
// the finalize button.
import { pickedCount } from "./finalize";
import { groupList } from "./groups";
import { RECALL_GROUP_ID } from "./types";
import type { Group, PageState } from "./types";

export function headLine(s: Pick<PageState, "scan" | "recalled" | "winners">): string {
  const list = groupList(s);
  const decided = list.reduce((n, g) => n + (s.winners.has(g.id) ? 1 : 0), 0);
  return `${decided}/${list.length} 组 · 已选 ${pickedCount(s)} 张`;
}

export function reviewButtonLabel(count: number): string {
  return `复核 ${count}`;
}

export function summaryLine(scan: { total: number; kept: number }): string {
  return `初筛：${scan.total} → ${scan.kept} 张进擂台`;
}

/** A row's label; `kept` is the group's decision, undefined while undecided. */
export function groupLabel(group: Group, kept: readonly number[] | undefined): string {
  const name = group.id === RECALL_GROUP_ID ? "召回组" : `组 ${group.id + 1}`;
  const star = group.photos.some((p) => p.rating > 0) ? " ★" : "";
  const done = kept !== undefined ? ` ✓${kept.length}` : "";
  return `${name} · ${group.photos.length} 张${star}${done}`;
}

export function finalizeButtonLabel(picked: number): string {
  return `完成 · 归档 ${picked} 张精选`;
}
