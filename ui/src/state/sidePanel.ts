// What the side panel of the main screen draws: the head row's counts, the summary line, the group
// list, and the finalize button with its last result and undo. The group list is windowed (a shoot
// can hold thousands of groups): the view holds what its rows are made of, and the rows in view
// are built from it as they are drawn (`groupRows`).
import type { Texts } from "../texts";
import { facesOfGroup, keptWithEyesClosed, type FacesState } from "./faces";
import { canFinalize, finalizeWaitReason, pickedCount } from "./finalize";
import { decisionCounts, groupList } from "./groups";
import { thumbOf, type PictureView } from "./pictureView";
import { reviewCount } from "./review";
import { RECALL_GROUP_ID } from "./types";
import type { Group, PageState, Winners } from "./types";

export function headLine(s: Pick<PageState, "scan" | "recalled" | "winners">, t: Texts): string {
  const { decided, picked } = decisionCounts(s);
  return t.side.head(decided, groupList(s).length, picked);
}

export function summaryLine(scan: { total: number; kept: number }, t: Texts): string {
  return t.side.summary(scan.total, scan.kept);
}

/** A row's label; `kept` is the group's decision, undefined while undecided. */
export function groupLabel(group: Group, kept: readonly number[] | undefined, t: Texts): string {
  const name =
    group.id === RECALL_GROUP_ID
      ? t.side.recallGroup
      : group.kind === "bracket"
        ? t.side.bracket
        : t.side.group(group.id + 1);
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
  /** The mark of a decided group whose kept photo has someone with eyes closed, or null. */
  eyesClosed: string | null;
}

/** What the rows of the group list are built from. */
export interface GroupListView {
  groups: readonly Group[];
  winners: Winners;
  /** Index of the current group. */
  active: number;
  texts: Texts;
  /** The faces answered so far: only the answers, which a view compares by identity (the rest of
   *  the faces state moves with the queue and draws nothing here). */
  faces: Pick<FacesState, "byGroup">;
}

export interface SidePanelView {
  backHome: string;
  head: string;
  reviewButton: string;
  /** The summary line with the button that opens the folder; none before the first groups. */
  summary: { text: string; openFolder: string } | null;
  list: GroupListView;
  /** `reason` tells why the button waits (the scan still runs), beside it and as its
   *  description; null when there is nothing to wait for. */
  finalize: { label: string; disabled: boolean; reason: string | null };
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
    list: {
      groups: groupList(s),
      winners: s.winners,
      active: s.activeGroup,
      texts: t,
      faces: { byGroup: s.faces.byGroup },
    },
    finalize: {
      label: s.filed ? t.side.filedButton : t.side.finalizeButton(pickedCount(s)),
      disabled: !canFinalize(s),
      reason: finalizeWaitReason(s, t),
    },
    message: s.finalizeMessage,
    undoFiling: s.canUndoFiling && s.finalizeMessage !== "" ? t.undoFiling.button : null,
  };
}

/** The rows of groups [first, end) of the list. */
export function groupRows(list: GroupListView, first: number, end: number): GroupRowView[] {
  const rows: GroupRowView[] = [];
  const last = Math.min(end, list.groups.length);
  for (let index = Math.max(0, first); index < last; index++) {
    const g = list.groups[index]!;
    rows.push(groupRow(g, index, list.winners.get(g.id), index === list.active, list.texts, list.faces));
  }
  return rows;
}

/** The last row built for each group, with what it was built from: a row whose inputs are the
 *  same is handed back as it was, so its view's comparison stops at once. */
const rows = new WeakMap<
  Group,
  { kept: readonly number[] | undefined; t: Texts; faces: unknown; row: GroupRowView }
>();

function groupRow(
  g: Group,
  index: number,
  kept: readonly number[] | undefined,
  active: boolean,
  t: Texts,
  f: Pick<FacesState, "byGroup">,
): GroupRowView {
  const was = rows.get(g);
  const faces = facesOfGroup(f, g);
  if (
    was &&
    was.kept === kept &&
    was.t === t &&
    was.faces === faces &&
    was.row.index === index &&
    was.row.active === active
  )
    return was.row;
  const first = g.photos[0];
  const row: GroupRowView = {
    id: g.id,
    index,
    thumb: first ? thumbOf(first) : null,
    label: groupLabel(g, kept, t),
    active,
    done: kept !== undefined,
    eyesClosed: keptWithEyesClosed(f, g, kept) ? t.faces.groupMark : null,
  };
  rows.set(g, { kept, t, faces, row });
  return row;
}
