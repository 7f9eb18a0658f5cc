// Screens and the scan as the page sees it: choosing a folder, merging the three scan events and
// the scan's answer into the state, pause and stop, and the way back to the welcome screen.
//
// Several scans can overlap in the core (the user goes back and picks another folder while the
// first still runs), and events carry nothing that names their scan. So every folder choice and
// every way back to the welcome screen moves `scanTag` on, events count only while `scanLive`
// (the current scan has been started and has not answered), and an answer is taken only when it
// carries the current tag. The caller names each scan by its tag and cancels an older one as it
// starts the next (controller/scanLifecycle.ts); the core drops an older scan's events once a
// newer one has begun, so no older event can arrive while `scanLive` is set.
import { facesAfterRun } from "./faces";
import { INITIAL_DUEL, INITIAL_ZOOM } from "./initial";
import { orientationOf } from "./orientation";
import { restoreOnBatch, restoreOnResult } from "./restore";
import type { Group, PageState, RecentThumb, ScanResult } from "./types";

/** Most thumbnails that the scanning screen remembers. */
export const RECENT_THUMBS_MAX = 200;

/** The decisions of a run, emptied whenever another folder's run begins or the user goes home. */
function withRunReset(s: PageState): PageState {
  return {
    ...s,
    scan: null,
    winners: new Map(),
    recalled: [],
    undoStack: [],
    activeGroup: 0,
    duel: INITIAL_DUEL,
    zoom: INITIAL_ZOOM,
    drag: null,
    lightboxPhoto: null,
    filed: false,
    filing: false,
    notice: null,
    keysHelp: false,
    reviewFocus: null,
    keptShown: null,
    photoInfo: new Map(),
    loupe: null,
    crops: new Map(),
    sharpMaps: new Map(),
    faces: facesAfterRun(s.faces),
    scanJustEnded: false,
    saveError: null,
  };
}

/** A folder was chosen: the state of a new run, on the scanning screen, waiting for its scan. */
export function folderChosen(s: PageState, folder: string): PageState {
  return {
    ...withRunReset(s),
    folder,
    errorText: "",
    recentThumbs: [],
    rejectedSoFar: 0,
    restore: null,
    // Its own `scan-start` tells this run's count; a stopped scan's unscanned photos are counted from it.
    scanTotal: 0,
    paused: false,
    canUndoFiling: false,
    filedPhotos: null,
    screen: "scanning",
    scanTag: s.scanTag + 1,
    scanLive: false,
  };
}

/** The scan numbered `tag` has been called; from now on events belong to it. */
export function scanCalled(s: PageState, tag: number): PageState {
  return tag === s.scanTag ? { ...s, scanLive: true } : s;
}

export function onScanStart(s: PageState, payload: unknown): PageState {
  if (!s.scanLive) return s;
  const total = toCount((payload as { total?: unknown } | null)?.total);
  return { ...s, scanTotal: total, progress: { done: 0, total } };
}

export function onScanProgress(s: PageState, payload: unknown): PageState {
  if (!s.scanLive || payload === null || typeof payload !== "object") return s;
  const p = payload as {
    done?: unknown;
    total?: unknown;
    thumb?: unknown;
    verdict?: unknown;
    file?: unknown;
    orientation?: unknown;
  };
  const progress = { done: toCount(p.done), total: toCount(p.total) };
  if (typeof p.thumb !== "string" || p.thumb === "") return { ...s, progress };
  const entry: RecentThumb = {
    thumb: p.thumb,
    verdict: typeof p.verdict === "string" && p.verdict !== "" ? p.verdict : "ok",
    file: typeof p.file === "string" ? p.file : "",
    orientation: orientationOf(p.orientation),
  };
  const recentThumbs =
    s.recentThumbs.length < RECENT_THUMBS_MAX
      ? [...s.recentThumbs, entry]
      : [...s.recentThumbs.slice(s.recentThumbs.length - RECENT_THUMBS_MAX + 1), entry];
  return {
    ...s,
    progress,
    recentThumbs,
    rejectedSoFar: s.rejectedSoFar + (entry.verdict === "ok" ? 0 : 1),
  };
}

export function countKept(groups: readonly Group[]): number {
  return groups.reduce((n, g) => n + g.photos.length, 0);
}

/**
 * A batch of completed groups. The first non-empty batch moves the scanning screen to the main
 * screen; a paused scan is resumed then (`paused` becomes false and the caller sends the resume),
 * because the main screen has no pause control and the scan would otherwise wait unseen.
 */
export function onScanGroups(s: PageState, payload: unknown): PageState {
  if (!s.scanLive || !Array.isArray(payload) || payload.length === 0) return s;
  const batch = payload as Group[];
  const groups = [...(s.scan?.groups ?? []), ...batch];
  let next: PageState = {
    ...s,
    scan: {
      groups,
      rejected: s.scan?.rejected ?? [],
      total: s.scanTotal,
      kept: countKept(groups),
      unreadable: s.scan?.unreadable ?? [],
    },
  };
  if (next.restore) next = restoreOnBatch(next, batch);
  if (next.screen === "scanning") next = { ...next, screen: "main", paused: false };
  return next;
}

/** The scan numbered `tag` answered with its result; an older scan's answer is dropped. */
export function onScanResult(s: PageState, tag: number, answer: ScanResult): PageState {
  if (tag !== s.scanTag) return s;
  // A core that does not name its unreadable files answers without the list.
  const result = Array.isArray(answer.unreadable) ? answer : { ...answer, unreadable: [] };
  const restored = s.restore
    ? restoreOnResult(s.restore, result)
    : { result, winners: new Map(), recalled: [] };
  const winners = new Map(restored.winners);
  for (const [id, kept] of s.winners) winners.set(id, kept);
  return {
    ...s,
    scan: restored.result,
    winners,
    recalled: restored.recalled,
    screen: "main",
    paused: false,
    scanLive: false,
    scanJustEnded: s.scanLive && s.screen === "main",
    notice: null,
  };
}

/** How long the summary says that the sorting is done before it shows the plain figures. */
export const SCAN_END_NOTE_MS = 4000;

/** The moment of "sorting done" is over. */
export function scanEndNoted(s: PageState): PageState {
  return s.scanJustEnded ? { ...s, scanJustEnded: false } : s;
}

/** The scan numbered `tag` failed with `error`, a text shown unchanged on the welcome screen. */
export function onScanFailed(s: PageState, tag: number, error: string): PageState {
  if (tag !== s.scanTag) return s;
  return { ...s, errorText: error, screen: "welcome", paused: false, scanLive: false, notice: null };
}

/** The pause button: flips `paused`; the caller sends the new value to the core. */
export function togglePause(s: PageState): PageState {
  return { ...s, paused: !s.paused };
}

/** The stop button: the pause is lifted first; the screen changes when the scan answers. */
export function stopPressed(s: PageState): PageState {
  return { ...s, paused: false };
}

/** Back to the welcome screen. Whatever scan still runs no longer belongs to the page. */
export function backToWelcome(s: PageState): PageState {
  return {
    ...withRunReset(s),
    screen: "welcome",
    finalizeMessage: "",
    canUndoFiling: false,
    filedPhotos: null,
    folder: "",
    paused: false,
    scanTag: s.scanTag + 1,
    scanLive: false,
  };
}

function toCount(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0;
}
