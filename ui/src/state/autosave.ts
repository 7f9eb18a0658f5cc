// The text that the page stores in the folder's state file after every change of its decisions:
// {"picks":[...],"decided":[...],"recalled":[...]} of relative paths, written compactly in that
// key order, the bytes JSON.stringify gives, by one writer (`stateFileText`). Nothing is stored off the main screen, or while nothing is decided or recalled, or
// from the moment the folder is being filed (state/filed.ts).
//
// While a scan still runs with decisions restored from an earlier run, groups that have not
// arrived yet hold decisions only in the file: a save then keeps the file's entries for photos
// the page does not hold yet, and every recalled entry (recalled photos leave the review only
// when the result arrives). Otherwise closing the window mid-scan would lose those decisions.
import { decisionsLocked } from "./filed";
import { groupList } from "./groups";
import { relativePath } from "./paths";
import type { Group, PageState, Photo } from "./types";

export interface SessionState {
  picks: string[];
  decided: string[];
  recalled: string[];
}

export function sessionState(s: PageState): SessionState | null {
  if (!s.scan || s.folder === "" || s.screen !== "main" || decisionsLocked(s)) return null;
  const decided = groupList(s).filter((g) => s.winners.has(g.id));
  if (decided.length === 0 && s.recalled.length === 0) return null;
  const kept = new Set(decided.flatMap((g) => s.winners.get(g.id) ?? []));
  const rel = (path: string) => relativePath(s.folder, path);
  const state: SessionState = {
    picks: decided.flatMap((g) => g.photos.filter((p) => kept.has(p.id)).map((p) => rel(p.path))),
    decided: decided.flatMap((g) => g.photos.map((p) => rel(p.path))),
    recalled: s.recalled.map((p) => rel(p.path)),
  };
  if (s.scanLive && s.restore) {
    const held = new Set(s.scan.groups.flatMap((g) => g.photos.map((p) => rel(p.path))));
    const unseen = (path: string) => !held.has(path);
    state.picks.push(...[...s.restore.picks].filter(unseen));
    state.decided.push(...[...s.restore.decided].filter(unseen));
    const recalled = new Set(state.recalled);
    state.recalled.push(...[...s.restore.recalled].filter((path) => !recalled.has(path)));
  }
  return state;
}

/** The state file's text for `s`, or null when nothing is to be saved. */
export function sessionText(s: PageState): string | null {
  if (s.scanLive && s.restore) return sessionTextOf(sessionState(s));
  if (!s.scan || s.folder === "" || s.screen !== "main" || decisionsLocked(s)) return null;
  // The text is written after every decision, and late in the cull of a large shoot it lists
  // thousands of photos: each decided group's part of the two lists is kept, written as JSON,
  // with the decision it was written for, and the text is joined from the parts. The same bytes
  // as writing the whole state at once (sessionState), which a decision naming a photo of another
  // group still takes.
  const picks: string[] = [];
  const listed: string[] = [];
  let decidedGroups = 0;
  for (const g of groupList(s)) {
    const kept = s.winners.get(g.id);
    if (kept === undefined) continue;
    decidedGroups++;
    const part = groupPartOf(g, kept, s.folder);
    if (!part.ownOnly) return sessionTextOf(sessionState(s));
    if (part.picks !== "") picks.push(part.picks);
    if (part.decided !== "") listed.push(part.decided);
  }
  if (decidedGroups === 0 && s.recalled.length === 0) return null;
  return stateFileText(
    picks,
    listed,
    s.recalled.map((p) => entryOf(p, s.folder)),
  );
}

function sessionTextOf(state: SessionState | null): string | null {
  if (state === null) return null;
  const json = (paths: string[]) => paths.map((path) => JSON.stringify(path));
  return stateFileText(json(state.picks), json(state.decided), json(state.recalled));
}

/** The one writer of the state file's text. Each list holds entries already written as JSON
 *  strings, or runs of them joined by commas: a compact JSON array is its entries joined so. */
function stateFileText(
  picks: readonly string[],
  decided: readonly string[],
  recalled: readonly string[],
): string {
  return `{"picks":[${picks.join(",")}],"decided":[${decided.join(",")}],"recalled":[${recalled.join(",")}]}`;
}

/** A photo's entry in the state file: its relative path as JSON, kept with the folder it is
 *  relative to. */
const entries = new WeakMap<Photo, { folder: string; json: string }>();

function entryOf(p: Photo, folder: string): string {
  const was = entries.get(p);
  if (was && was.folder === folder) return was.json;
  const json = JSON.stringify(relativePath(folder, p.path));
  entries.set(p, { folder, json });
  return json;
}

/** A decided group's entries in the two lists, without the brackets, for its decision `kept`;
 *  `ownOnly` when the decision names only the group's own photos (its picks then depend on it
 *  alone). */
interface GroupPart {
  folder: string;
  kept: readonly number[];
  ownOnly: boolean;
  picks: string;
  decided: string;
}

const groupParts = new WeakMap<Group, GroupPart>();

function groupPartOf(g: Group, kept: readonly number[], folder: string): GroupPart {
  const was = groupParts.get(g);
  if (was && was.folder === folder && was.kept === kept) return was;
  const own = new Set(g.photos.map((p) => p.id));
  const keptIds = new Set(kept);
  const part: GroupPart = {
    folder,
    kept,
    ownOnly: kept.every((id) => own.has(id)),
    picks: g.photos
      .filter((p) => keptIds.has(p.id))
      .map((p) => entryOf(p, folder))
      .join(","),
    decided: was && was.folder === folder ? was.decided : g.photos.map((p) => entryOf(p, folder)).join(","),
  };
  groupParts.set(g, part);
  return part;
}

/** Whether a change from `a` to `b` touches what the state file holds or when it may be saved. */
export function sessionInputsChanged(a: PageState, b: PageState): boolean {
  return (
    a.winners !== b.winners ||
    a.recalled !== b.recalled ||
    a.scan !== b.scan ||
    a.folder !== b.folder ||
    a.screen !== b.screen ||
    decisionsLocked(a) !== decisionsLocked(b)
  );
}

/** What the answer to the latest save of `folder` said: nothing when it was written, else the
 *  core's error text, which the side panel shows until a later save succeeds. An answer about
 *  another folder changes nothing. */
export function sessionSaved(s: PageState, folder: string, error: string | null): PageState {
  if (s.folder !== folder || s.saveError === error) return s;
  return { ...s, saveError: error };
}
