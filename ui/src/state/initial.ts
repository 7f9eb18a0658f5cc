// The page state when the page starts, and the values that "reset" sets back.
import { NO_BURST } from "./burstState";
import { NO_EXPORT } from "./exportPicks";
import { NO_FACES } from "./faces";
import type { Duel, PageState, Zoom } from "./types";

export const INITIAL_DUEL: Duel = { champ: 0, challenger: 1 };
export const INITIAL_ZOOM: Zoom = { level: 1, tx: 0, ty: 0 };

export function initialState(): PageState {
  return {
    screen: "welcome",
    progress: { done: 0, total: 0 },
    recentThumbs: [],
    rejectedSoFar: 0,
    paused: false,
    folder: "",
    errorText: "",
    scan: null,
    scanTotal: 0,
    restore: null,
    activeGroup: 0,
    winners: new Map(),
    duel: INITIAL_DUEL,
    zoom: INITIAL_ZOOM,
    drag: null,
    undoStack: [],
    recalled: [],
    lightboxPhoto: null,
    finalizeMessage: "",
    canUndoFiling: false,
    filed: false,
    filing: false,
    filedPhotos: null,
    exportPicks: NO_EXPORT,
    scanTag: 0,
    scanLive: false,
    scanJustEnded: false,
    saveError: null,
    notice: null,
    keysHelp: false,
    reviewFocus: null,
    keptShown: null,
    photoInfo: new Map(),
    zoomLock: false,
    loupe: null,
    sharpMap: false,
    crops: new Map(),
    sharpMaps: new Map(),
    faces: NO_FACES,
    burst: NO_BURST,
  };
}
