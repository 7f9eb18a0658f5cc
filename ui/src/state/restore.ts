// Decisions of an earlier run, read from the folder's state file, applied to the groups of a new
// scan. A group comes back decided only when every one of its photos was in a decided group
// before, so a burst that gained a photo is settled again. Batches restore decisions as they
// arrive; recalled photos leave the review only with the scan's result, when every set-aside
// photo is known. A decision already in `winners` is never overwritten by a restored one.
import { relativePath } from "./paths";
import { RECALL_GROUP_ID } from "./types";
import type { Group, PageState, Photo, Restore, ScanResult } from "./types";

/** What the scan's answer brings back: the result without recalled photos, their decisions. */
export interface ResultRestore {
  result: ScanResult;
  winners: ReadonlyMap<number, readonly number[]>;
  recalled: Photo[];
}

/** The answer of `load_session` as a restore record; none for no file, empty or broken text. */
export function parseRestore(answer: unknown, folder: string): Restore | null {
  if (typeof answer !== "string" || answer === "") return null;
  let data: unknown;
  try {
    data = JSON.parse(answer);
  } catch {
    return null;
  }
  if (data === null || typeof data !== "object" || Array.isArray(data)) return null;
  const o = data as Record<string, unknown>;
  return { picks: pathSet(o.picks), decided: pathSet(o.decided), recalled: pathSet(o.recalled), folder };
}

function pathSet(v: unknown): ReadonlySet<string> {
  return new Set(Array.isArray(v) ? v.filter((e): e is string => typeof e === "string") : []);
}

/** The restored decision of `group`, or undefined when any of its photos was not decided. */
function restoredDecision(restore: Restore, group: Group): number[] | undefined {
  if (group.photos.length === 0) return undefined;
  const rel = group.photos.map((p) => relativePath(restore.folder, p.path));
  if (!rel.every((r) => restore.decided.has(r))) return undefined;
  return group.photos.filter((_, i) => restore.picks.has(rel[i]!)).map((p) => p.id);
}

/** Restore on a batch of groups: groups still undecided get their earlier decision. */
export function restoreOnBatch(s: PageState, batch: readonly Group[]): PageState {
  const restore = s.restore;
  if (!restore) return s;
  let winners: Map<number, readonly number[]> | null = null;
  for (const g of batch) {
    if (s.winners.has(g.id)) continue;
    const kept = restoredDecision(restore, g);
    if (kept === undefined) continue;
    winners ??= new Map(s.winners);
    winners.set(g.id, kept);
  }
  return winners ? { ...s, winners } : s;
}

/** Restore on the scan result: recalled photos leave review, decided groups get their picks.
 *  The caller lays the decisions it already holds over the restored ones. */
export function restoreOnResult(restore: Restore, result: ScanResult): ResultRestore {
  const isRecalled = (p: Photo) => restore.recalled.has(relativePath(restore.folder, p.path));
  const recalled = [
    ...result.rejected.filter(isRecalled),
    ...result.groups.flatMap((g) => g.culled.filter(isRecalled)),
  ];
  let out = result;
  if (recalled.length > 0) {
    const gone = new Set(recalled.map((p) => p.id));
    out = {
      ...result,
      rejected: result.rejected.filter((p) => !gone.has(p.id)),
      groups: result.groups.map((g) =>
        g.culled.some((p) => gone.has(p.id)) ? { ...g, culled: g.culled.filter((p) => !gone.has(p.id)) } : g,
      ),
    };
  }
  const considered: Group[] =
    recalled.length > 0 ? [...out.groups, { id: RECALL_GROUP_ID, photos: recalled, culled: [] }] : out.groups;
  const winners = new Map<number, readonly number[]>();
  for (const g of considered) {
    const kept = restoredDecision(restore, g);
    if (kept !== undefined) winners.set(g.id, kept);
  }
  return { result: out, winners, recalled };
}

/** The state file of the folder chosen for scan `tag` has been read; a later folder's wins. */
export function restoreLoaded(s: PageState, tag: number, restore: Restore | null): PageState {
  return tag === s.scanTag && restore ? { ...s, restore } : s;
}
