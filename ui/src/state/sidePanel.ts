// What the side panel of the main screen draws: the head row's counts, the summary line, one row
// per group of the group list, and the finalize button with its last result and undo.
import type { Texts } from "../texts";
import { canFinalize, pickedCount } from "./finalize";
import { groupList } from "./groups";
import { thumbOf, type PictureView } from "./pictureView";
import { reviewCount } from "./review";
import { RECALL_GROUP_ID } from "./types";
import type { Group, PageState } from "./types";

export function headLine(s: Pick<PageState, "scan" | "recalled" | "winners">, t: Texts): string {
  const list = groupList(s);
  const decided = list.reduce((n, g) => n + (s.winners.has(g.id) ? 1 : 0), 0);
  return t.side.head(decided, list.length, pickedCount(s));
}

export function summaryLine(scan: { total: number; kept: number }, t: Texts): string {
  return t.side.summary(scan.total, scan.kept);
}

/** A row's label; `kept` is the group's decision, undefined while undecided. */
export function groupLabel(group: Group, kept: readonly number[] | undefined, t: Texts): string {
  const name = group.id === RECALL_GROUP_ID ? t.side.recallGroup : t.side.group(group.id + 1);
  const starred = group.photos.some((p) => p.rating > 0);
  return t.side.row(name, group.photos.length, starred, kept !== undefined ? kept.length : null);
}

export interface GroupRowView {
  /** The group's id, which keys the row. */
  id: number;
  index: number;
  /** The thumbnail of the group's first photo. */
  thumb: PictureView | null;
  label: string;
  active: boolean;
  done: boolean;
}

export interface SidePanelView {
  backHome: string;
  head: string;
  reviewButton: string;
  /** The summary line with the button that opens the folder; none before the first groups. */
  summary: { text: string; openFolder: string } | null;
  rows: GroupRowView[];
  finalize: { label: string; disabled: boolean };
  message: string;
  /** The undo button's label while the last filing of this folder can be undone. */
  undoFiling: string | null;
}

export function sidePanelView(s: PageState, t: Texts): SidePanelView {
  const scan = s.scan;
  return {
    backHome: t.side.backHome,
    head: headLine(s, t),
    reviewButton: t.side.reviewButton(reviewCount(scan)),
    summary: scan && { text: summaryLine(scan, t), openFolder: t.side.openFolder },
    rows: groupList(s).map((g, index) => groupRow(g, index, s.winners.get(g.id), index === s.activeGroup, t)),
    finalize: {
      label: s.filed ? t.side.filedButton : t.side.finalizeButton(pickedCount(s)),
      disabled: !canFinalize(s),
    },
    message: s.finalizeMessage,
    undoFiling: s.canUndoFiling && s.finalizeMessage !== "" ? t.undoFiling.button : null,
  };
}

/** The last row built for each group, with what it was built from. The panel is rebuilt on every
 *  change of the state (scan progress included) and a shoot can have hundreds of groups: a row
 *  whose inputs are the same is handed back as it was, which also lets the comparison stop at it. */
const rows = new WeakMap<Group, { kept: readonly number[] | undefined; t: Texts; row: GroupRowView }>();

function groupRow(
  g: Group,
  index: number,
  kept: readonly number[] | undefined,
  active: boolean,
  t: Texts,
): GroupRowView {
  const was = rows.get(g);
  if (was && was.kept === kept && was.t === t && was.row.index === index && was.row.active === active)
    return was.row;
  const first = g.photos[0];
  const row: GroupRowView = {
    id: g.id,
    index,
    thumb: first ? thumbOf(first) : null,
    label: groupLabel(g, kept, t),
    active,
    done: kept !== undefined,
  };
  rows.set(g, { kept, t, row });
  return row;
}
