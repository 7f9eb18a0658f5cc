// What the arena shows for the current state: nothing (no current group), the single view of a
// decided or one-photo group, or the duel view of the current pair with its hint line.
import { currentGroup } from "./groups";
import type { Group, PageState, Photo } from "./types";

export type ArenaView =
  | { kind: "empty" }
  | { kind: "single"; group: Group; photo: Photo | undefined; decided: boolean; text: string }
  | { kind: "duel"; group: Group; left: Photo; right: Photo; hint: string };

export function arenaView(s: PageState): ArenaView {
  const group = currentGroup(s);
  if (!group) return { kind: "empty" };
  const kept = s.winners.get(group.id);
  if (kept !== undefined || group.photos.length < 2) {
    const text = kept === undefined ? "本组只有一张"
      : kept.length > 0 ? `✓ 本组保留 ${kept.length} 张` : "本组已全部放弃";
    return { kind: "single", group, photo: group.photos[0], decided: kept !== undefined, text };
  }
  const left = group.photos[s.duel.champ];
  const right = group.photos[s.duel.challenger];
  if (!left || !right) return { kind: "empty" };
  return { kind: "duel", group, left, right, hint: hintLine(s, group) };
}

export function hintLine(s: Pick<PageState, "zoom" | "duel">, group: Group): string {
  const lead = s.zoom.level > 1 ? "拖动图片平移，两图同步 · " : "点图或 ←/→ 二选一 · ";
  const duelNumber = Math.max(s.duel.champ, s.duel.challenger);
  return `${lead}↑↓ 切组 · 第 ${duelNumber} / ${group.photos.length - 1} 轮`;
}

export function zoomLabel(level: number): string {
  return `🔍 ${level}x (Z)`;
}

export function canUndo(s: Pick<PageState, "undoStack">): boolean {
  return s.undoStack.length > 0;
}
