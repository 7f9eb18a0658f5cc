// Which previews to fetch ahead so that the next duel step shows at once: the next challenger of
// the current group, and when the current duel is the group's last, the first pair of the next
// undecided group further down (where a decision moves on to).
import { groupList } from "./groups";
import type { PageState } from "./types";

export function previewsToPreload(s: PageState): string[] {
  const list = groupList(s);
  const group = list[s.activeGroup];
  if (!group) return [];
  const decided = s.winners.has(group.id);
  const next = Math.max(s.duel.champ, s.duel.challenger) + 1;
  if (!decided && next < group.photos.length) return [group.photos[next]!.preview_path];
  for (let i = s.activeGroup + 1; i < list.length; i++) {
    const g = list[i]!;
    if (!s.winners.has(g.id)) return g.photos.slice(0, 2).map((p) => p.preview_path);
  }
  return [];
}
