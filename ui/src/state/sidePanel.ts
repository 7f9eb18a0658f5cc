// What the side panel of the main screen draws: the head row's counts, the summary line, the group
// list, and the finalize button with its last result and undo. The group list is windowed (a shoot
// can hold thousands of groups): the view holds what its rows are made of, and the rows in view
// are built from it as they are drawn (`groupRows`).
import type { Texts } from "../texts";
import { facesOfGroup, keptWithEyesClosed, type FacesState } from "./faces";
import { exportView, type ExportView } from "./exportPicks";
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

/** The summary of the sorting: provisional while the scan runs, said to be done for a moment
 *  after it ends, then the plain figures. */
export function summaryLine(
  s: Pick<PageState, "scanLive" | "scanJustEnded">,
  scan: { total: number; kept: number },
  t: Texts,
): string {
  if (s.scanLive) return t.side.summaryScanning(scan.kept);
  return s.scanJustEnded ? t.side.summaryDone(scan.total, scan.kept) : t.side.summary(scan.total, scan.kept);
}

/** Photos set aside so far: while the scan runs, the failed shots counted from its progress (their
 *  records come with its result) and those its groups cut by score; after it, the review's list. */
export function setAsideCount(s: Pick<PageState, "scan" | "scanLive" | "rejectedSoFar">): number {
  if (!s.scanLive) return reviewCount(s.scan);
  const culled = (s.scan?.groups ?? []).reduce((n, g) => n + g.culled.length, 0);
  return s.rejectedSoFar + culled;
}

/** The main screen's progress line while the scan runs; null once it has ended. */
export function scanProgressLine(
  s: Pick<PageState, "scan" | "scanLive" | "rejectedSoFar" | "progress">,
  t: Texts,
): string | null {
  return s.scanLive ? t.side.scanProgress(s.progress.done, s.progress.total, setAsideCount(s)) : null;
}

/** "10:32:05": the camera's clock reading of `takenAt` (seconds, the reading taken as UTC). */
export function clockTime(takenAt: number): string {
  return new Date(takenAt * 1000).toISOString().slice(11, 19);
}

const stem = (filename: string) => filename.replace(/\.[^.]*$/, "");

/** "IMG_0412–0416": the first and last file names of a group (without their extension), the
 *  second shortened to its number when the two differ only there; one name for one file. */
export function fileRange(filenames: readonly string[]): string {
  if (filenames.length === 0) return "";
  const sorted = filenames.map(stem).sort();
  const first = sorted[0]!;
  const last = sorted[sorted.length - 1]!;
  if (first === last) return first;
  const a = /^(.*?)(\d+)$/.exec(first);
  const b = /^(.*?)(\d+)$/.exec(last);
  return a && b && a[1] === b[1] ? `${first}–${b[2]}` : `${first}–${last}`;
}

/** A row's second line: when the group's first frame was taken and the range of its files. */
export function groupDetail(g: Group): string {
  const frames = [...g.photos, ...g.culled];
  const first = g.photos[0] ?? g.culled[0];
  const parts: string[] = [];
  if (first?.taken_at) parts.push(clockTime(first.taken_at));
  const range = fileRange(frames.map((p) => p.filename));
  if (range !== "") parts.push(range);
  return parts.join(" · ");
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
  /** "10:32:05 · IMG_0412–0416": when and which files, to find a scene in a long list. */
  detail: string;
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
  /** "扫描中 183 / 403 · 已筛掉 37" while the scan runs; null after it. */
  progress: string | null;
  /** The button that opens the review at the files that could not be read; null when none. */
  unreadable: string | null;
  /** Why the decisions are not being saved; null while they are. */
  saveError: string | null;
  /** The summary line with the button that opens the folder; none before the first groups. */
  summary: { text: string; openFolder: string } | null;
  list: GroupListView;
  /** `reason` tells why the button waits (the scan still runs), beside it and as its
   *  description; null when there is nothing to wait for. */
  finalize: { label: string; disabled: boolean; reason: string | null };
  message: string;
  /** The undo button's label while the last filing of this folder can be undone. */
  undoFiling: string | null;
  /** "导出精选…" and its progress or result line. */
  exportPicks: ExportView;
}

export function sidePanelView(s: PageState, t: Texts): SidePanelView {
  const scan = s.scan;
  return {
    backHome: t.side.backHome,
    head: headLine(s, t),
    reviewButton: t.side.reviewButton(setAsideCount(s)),
    progress: scanProgressLine(s, t),
    unreadable:
      !s.scanLive && scan && scan.unreadable.length > 0 ? t.side.unreadable(scan.unreadable.length) : null,
    saveError: s.saveError !== null ? t.side.saveFailed(s.saveError) : null,
    summary: scan && { text: summaryLine(s, scan, t), openFolder: t.side.openFolder },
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
    exportPicks: exportView(s, t),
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
    detail: groupDetail(g),
    active,
    done: kept !== undefined,
    eyesClosed: keptWithEyesClosed(f, g, kept) ? t.faces.groupMark : null,
  };
  rows.set(g, { kept, t, faces, row });
  return row;
}
