// Holds the page state and runs the effects around the pure transitions of src/state: it calls
// the core through the bridge, feeds events and answers back in, and tells the view of changes.
// Each concern lives in a module of its own under controller/; this file puts them together.
// The effects run after every change in the order they are added here.
import { backToWelcome } from "./state/scan";
import type { KeyEnv, KeyPress } from "./state/keys";
import { initialState } from "./state/initial";
import type { PageState } from "./state/types";
import { zh, type Texts } from "./texts";
import type { Bridge } from "./bridge";
import { autosave } from "./controller/autosave";
import { exportPicks } from "./controller/exportPicks";
import { askGroupFaces } from "./controller/faces";
import { filing } from "./controller/filing";
import { folderDialog } from "./controller/folderDialog";
import { input } from "./controller/input";
import { askAboutPhotosOnScreen } from "./controller/onScreen";
import { browserPreload, preloadNextPreviews } from "./controller/preload";
import { listenToScans, noteScanEnd } from "./controller/scanEvents";
import { scanLifecycle } from "./controller/scanLifecycle";
import { createStore } from "./controller/store";

export interface Controller {
  /** The language the page shows. */
  readonly texts: Texts;
  getState(): PageState;
  subscribe(listener: () => void): () => void;
  /** Registers the scan event listeners; answers the function that removes them. */
  start(): () => void;
  chooseFolder(): Promise<void>;
  togglePause(): void;
  stop(): void;
  backToWelcome(): void;
  /** Files the folder's photos after the native confirmation. */
  finalizeAll(): Promise<void>;
  /** Puts back what the last filing of the folder moved, after the native confirmation, and
   *  scans the folder again. */
  undoFiling(): Promise<void>;
  /** Copies the kept photos, with their RAW files and sidecars, to a folder the user chooses. */
  exportPicks(): Promise<void>;
  /** Shows the photo folder in the file manager. */
  openFolder(): void;
  /** Applies a pure transition (a zoom, a pan, a group chosen ...). */
  act(transition: (s: PageState) => PageState): void;
  /** A click that decides (a pick, keep all or none, confirm, re-duel): applied unless the pair on
   *  screen changed a moment ago, or since the first click of the double-click it ends; `detail`
   *  is the click's count within a double-click. */
  click(transition: (s: PageState) => PageState, detail?: number): void;
  /** A key press on the window; answers whether the page used it. `env` tells what the layout
   *  knows (the review grid's columns). */
  key(k: KeyPress, env?: KeyEnv): boolean;
}

export interface ControllerOptions {
  /** Fetches an image ahead of its use; the browser's image cache keeps it. */
  preload?: (url: string) => void;
  initial?: PageState;
  /** The language of the dialogs and messages; Chinese unless given. */
  texts?: Texts;
  /** A clock in milliseconds, for the click guard. */
  now?: () => number;
}

export function createController(bridge: Bridge, options: ControllerOptions = {}): Controller {
  const store = createStore(options.initial ?? initialState());
  const texts = options.texts ?? zh;
  const dialog = folderDialog(bridge);
  // The effects, in the order they run after each change.
  const steps = input(store, options.now ?? (() => performance.now()), () => files.finalizeAll());
  autosave(bridge, store);
  const faces = askGroupFaces(bridge, store);
  askAboutPhotosOnScreen(bridge, store);
  noteScanEnd(store);
  preloadNextPreviews(store, options.preload ?? browserPreload());
  const scans = scanLifecycle({ bridge, store, texts, dialog, faces });
  const files = filing(bridge, store, texts, scans.startRun);
  return {
    texts,
    getState: store.get,
    subscribe: store.subscribe,
    start: () => listenToScans(bridge, store),
    chooseFolder: scans.chooseFolder,
    togglePause: scans.togglePause,
    stop: scans.stop,
    backToWelcome: () => store.set(backToWelcome(store.get())),
    finalizeAll: files.finalizeAll,
    undoFiling: files.undoFiling,
    exportPicks: () => exportPicks(bridge, store, texts, dialog),
    openFolder() {
      const folder = store.get().folder;
      if (folder !== "") bridge.openPath(folder).catch(() => {});
    },
    ...steps,
  };
}
