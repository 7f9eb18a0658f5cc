// Holds the page state and runs the effects around the pure transitions of src/state: it calls
// the core through the bridge, feeds events and answers back in, and tells the view of changes.
// After every change of the decisions (or of what they belong to) the state file is written again
// with the full state, so a failed save is made good by the next one.
//
// Overlapping scans: before a new folder's scan starts, a scan still running is stopped (resume,
// then cancel) and its answer awaited. Waiting matters: the start of every scan clears the core's
// stop flag, so starting the new scan first could revive the old one, and its events, which name
// no scan, would then mix with the new folder's. The stop is sent again while waiting, in case the
// old scan had not yet cleared its flags when the first stop arrived.
//
// Clicks that decide go through `click`, which drops them for a moment after the pair on screen
// changed (state/clickGuard.ts). The shooting information of the photos on screen is asked for as
// they appear and fills in when it arrives; a step never waits for it.
//
// Faces are asked for in the background, one group at a time, in the order state/faces.ts gives
// (the group on screen first); the next question goes out when the last one has answered, and
// nothing on screen waits for one.
import { assetUrl, errorText, type Bridge } from "./bridge";
import type { CommandAnswer, CommandArgs, CommandName } from "./commands";
import { sessionInputsChanged, sessionSaved, sessionText } from "./state/autosave";
import {
  canFinalize,
  confirmMessage,
  finalizeArgs,
  finalizeDoneMessage,
  finalizeFailedMessage,
  finalizeSplit,
  withFinalizeMessage,
} from "./state/finalize";
import {
  exportDone,
  exportFailed,
  exporting,
  exportStarted,
  onExportProgress,
  photosToExport,
  withFiledPicks,
} from "./state/exportPicks";
import { filingFailed, filingStarted } from "./state/filed";
import { previewsToPreload } from "./state/preload";
import { filedPhotos, filingDone, folderWasFiled, undoDoneMessage, undoFailed } from "./state/undoFiling";
import { parseRestore, restoreLoaded } from "./state/restore";
import { keyCommand, keyContext, runKeyCommand, type KeyEnv, type KeyPress } from "./state/keys";
import { clickAccepted, clicked, NO_CLICKS, pairChanged } from "./state/clickGuard";
import { photosOnScreen } from "./state/onScreen";
import { arenaView } from "./state/arenaView";
import { comparePhotos } from "./state/burst";
import { parsePhotoInfo, withPhotoInfo } from "./state/photoInfo";
import {
  facesAnswered,
  nextFacesAsk,
  parseGroupFaces,
  parsePhotoFaces,
  withSingleFaces,
} from "./state/faces";
import {
  LOUPE_REGION,
  cropWanted,
  parseCrop,
  parseSharpnessMap,
  withCrop,
  withSharpnessMap,
} from "./state/loupe";
import { initialState } from "./state/initial";
import {
  backToWelcome,
  folderChosen,
  onScanFailed,
  onScanGroups,
  onScanProgress,
  onScanResult,
  onScanStart,
  SCAN_END_NOTE_MS,
  scanCalled,
  scanEndNoted,
  stopPressed,
  togglePause,
} from "./state/scan";
import type { PageState, ScanResult } from "./state/types";
import { zh, type Texts } from "./texts";

/** How often the stop is sent again while an old scan has not answered yet. */
export const STOP_RESEND_MS = 250;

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
  let state = options.initial ?? initialState();
  const listeners = new Set<() => void>();
  const preload = options.preload ?? browserPreload();
  const texts = options.texts ?? zh;
  const preloaded = new Set<string>();
  /** The last scan started, until it answers. */
  let running: { answered: Promise<void>; settled: boolean } | null = null;
  let picking = false;
  let filing = false;
  let undoing = false;
  const now = options.now ?? (() => performance.now());
  let guard = NO_CLICKS;
  /** Photos whose shooting information has been asked for and not answered yet. */
  const asking = new Set<string>();

  function set(next: PageState): void {
    if (next === state) return;
    const before = state;
    state = next;
    guard = pairChanged(guard, before, state, now());
    if (sessionInputsChanged(before, state)) autosave();
    askFaces();
    askSingleFaces();
    askPhotoInfo();
    askLoupe();
    noteScanEnd();
    for (const path of previewsToPreload(state)) {
      if (preloaded.has(path)) continue;
      if (preloaded.size > 256) preloaded.clear();
      preloaded.add(path);
      preload(assetUrl(path));
    }
    for (const l of [...listeners]) l();
  }

  /** Asks the core about one photo unless that question is on its way already (`pending` holds
   *  the photos asked); a failed call answers null. The answer is applied to the state as it is
   *  when it arrives. */
  function askAbout<C extends CommandName, T>(
    pending: Set<string>,
    path: string,
    command: C,
    args: CommandArgs<C>,
    parse: (answer: CommandAnswer<C>) => T | null,
    apply: (s: PageState, answer: T | null) => PageState,
  ): void {
    if (pending.has(path)) return;
    pending.add(path);
    bridge
      .invoke(command, args)
      .then(parse, () => null)
      .then((answer) => {
        pending.delete(path);
        set(apply(state, answer));
      });
  }

  function askPhotoInfo(): void {
    for (const { path } of photosOnScreen(state)) {
      if (state.photoInfo.has(path)) continue;
      askAbout(asking, path, "photo_info", { path }, parsePhotoInfo, (s, info) =>
        withPhotoInfo(s, path, info),
      );
    }
  }

  /** The timer that ends the moment of "sorting done" in the summary. */
  let endNote: ReturnType<typeof setTimeout> | null = null;

  function noteScanEnd(): void {
    if (!state.scanJustEnded || endNote !== null) return;
    endNote = setTimeout(() => {
      endNote = null;
      set(scanEndNoted(state));
    }, SCAN_END_NOTE_MS);
  }

  /** A `group_faces` question is on its way: the core gets one at a time, across runs too. */
  let facesBusy = false;

  /** Sends the queue's next question. Its answer lands in the state as it then is (an answer for
   *  an earlier run or for photos the group no longer holds is not shown), and the next one goes. */
  function askFaces(): void {
    if (facesBusy) return;
    const { faces, ask } = nextFacesAsk(state);
    // Only the queue's own bookkeeping changes, which nothing draws: no redraw for it.
    if (faces !== state.faces) state = { ...state, faces };
    if (!ask) return;
    facesBusy = true;
    bridge
      .invoke("group_faces", { paths: ask.paths })
      .then(parseGroupFaces, () => null)
      .then((answer) => {
        facesBusy = false;
        const next = facesAnswered(state, ask, answer);
        if (next !== state) set(next);
        else askFaces();
      });
  }

  let facesPrepared = false;

  /** Has the core load its face models while the user chooses a folder, when the processor is
   *  idle: with a scan running they would take many times as long. Once per page; a core that
   *  cannot is asked nothing more about it (the questions about faces say so themselves). */
  function prepareFaces(): void {
    if (facesPrepared) return;
    facesPrepared = true;
    bridge.invoke("prepare_faces", {}).catch(() => {});
  }

  /** Photos whose faces (outside the groups) are on their way. */
  const facing = new Set<string>();

  /** The faces of the photo in the review's large view. */
  function askSingleFaces(): void {
    const photo = state.lightboxPhoto;
    if (!photo || state.faces.off || state.faces.single.has(photo.path)) return;
    const path = photo.path;
    askAbout(facing, path, "faces", { path }, parsePhotoFaces, (s, faces) => withSingleFaces(s, path, faces));
  }

  /** Photos whose loupe region or sharpness map is on its way. */
  const cropping = new Set<string>();
  const mapping = new Set<string>();

  /** The loupe's regions and the sharpness maps of the duel's pair (or of the compare grid's
   *  panes), as the state wants them. */
  function askLoupe(): void {
    const panes = comparePhotos(state);
    const view = arenaView(state);
    const photos = panes.length > 0 ? panes : view.kind === "duel" ? [view.left, view.right] : [];
    for (const { path } of photos) {
      if (state.loupe && cropWanted(state, path)) {
        const { cx, cy } = state.loupe;
        // A failed region is not asked for again at once; the next pan asks anew.
        askAbout(cropping, path, "detail_crop", { path, cx, cy, ...LOUPE_REGION }, parseCrop, (s, crop) =>
          crop ? withCrop(s, path, crop) : s,
        );
      }
      // The grid draws no map.
      if (state.sharpMap && panes.length === 0 && !state.sharpMaps.has(path)) {
        askAbout(mapping, path, "sharpness_map", { path }, parseSharpnessMap, (s, map) =>
          withSharpnessMap(s, path, map),
        );
      }
    }
  }

  function call<C extends CommandName>(command: C, args: CommandArgs<C>): void {
    bridge.invoke(command, args).catch(() => {});
  }

  /** Number of the latest save: only its answer tells whether the decisions are saved. */
  let saves = 0;

  function autosave(): void {
    const data = sessionText(state);
    if (data === null) return;
    const folder = state.folder;
    const save = ++saves;
    bridge.invoke("save_session", { folder, data }).then(
      () => {
        if (save === saves) set(sessionSaved(state, folder, null));
      },
      (reason: unknown) => {
        if (save === saves) set(sessionSaved(state, folder, errorText(reason)));
      },
    );
  }

  async function stopOlderScan(): Promise<void> {
    while (running && !running.settled) {
      call("pause_scan", { paused: false });
      call("cancel_scan", {});
      let timer: ReturnType<typeof setTimeout> | undefined;
      const tick = new Promise<void>((r) => {
        timer = setTimeout(r, STOP_RESEND_MS);
      });
      await Promise.race([running.answered, tick]);
      clearTimeout(timer);
    }
  }

  async function chooseFolder(): Promise<void> {
    if (picking) return;
    picking = true;
    prepareFaces();
    let folder: string | null = null;
    try {
      folder = await bridge.pickFolder(texts.folderDialogTitle);
    } catch {
      folder = null;
    } finally {
      picking = false;
    }
    if (!folder) return;
    await startRun(folder);
  }

  /** A run of `folder`: its state file, its scan; `message` is shown while it runs. */
  async function startRun(folder: string, message = ""): Promise<void> {
    set({ ...folderChosen(state, folder), finalizeMessage: message });
    const tag = state.scanTag;
    let saved: unknown = null;
    try {
      saved = await bridge.invoke("load_session", { folder });
    } catch {
      saved = null;
    }
    set(restoreLoaded(state, tag, parseRestore(saved, folder)));
    if (state.scanTag !== tag) return;
    await stopOlderScan();
    if (state.scanTag !== tag) return;
    const answer = bridge.invoke("scan_folder", { folder });
    const outstanding = { answered: Promise.resolve(), settled: false };
    outstanding.answered = answer.then(
      () => {
        outstanding.settled = true;
      },
      () => {
        outstanding.settled = true;
      },
    );
    running = outstanding;
    set(scanCalled(state, tag));
    try {
      const result = (await answer) as ScanResult;
      set(onScanResult(state, tag, result));
    } catch (reason) {
      set(onScanFailed(state, tag, errorText(reason)));
      // Not awaited: the journal is read as a task, and a slow answer holds up nothing.
      void offerUndoIfFiled(folder, tag);
    } finally {
      if (running === outstanding) running = null;
    }
  }

  async function finalizeAll(): Promise<void> {
    const split = finalizeSplit(state);
    if (!split || !canFinalize(state) || filing) return;
    const folder = state.folder;
    const tag = state.scanTag;
    filing = true;
    try {
      let confirmed = false;
      try {
        confirmed = await bridge.confirm(confirmMessage(split, texts), texts.finalize.confirmTitle);
      } catch {
        confirmed = false;
      }
      // The lists were made before the dialog: they hold only for the run they were made from.
      if (!confirmed || state.scanTag !== tag || !canFinalize(state)) return;
      set(filingStarted(state, folder));
      try {
        const counts = await bridge.invoke("finalize", finalizeArgs(folder, split));
        set(filingDone(withFinalizeMessage(state, folder, finalizeDoneMessage(counts, texts)), folder));
        set(withFiledPicks(state, tag, counts));
      } catch (reason) {
        set(
          filingFailed(
            withFinalizeMessage(state, folder, finalizeFailedMessage(errorText(reason), texts)),
            folder,
          ),
        );
      }
    } finally {
      filing = false;
    }
  }

  async function exportPicks(): Promise<void> {
    const tag = state.scanTag;
    const photos = photosToExport(state);
    if (photos.length === 0 || exporting(state) || picking) return;
    picking = true;
    let dest: string | null = null;
    try {
      dest = await bridge.pickFolder(texts.exportPicks.dialogTitle);
    } catch {
      dest = null;
    } finally {
      picking = false;
    }
    if (dest === null || dest === "" || state.scanTag !== tag || exporting(state)) return;
    set(exportStarted(state, tag, photos.length));
    try {
      const copied = await bridge.invoke("export_winners", { photos, dest });
      set(exportDone(state, tag, copied, dest));
    } catch (reason) {
      set(exportFailed(state, tag, errorText(reason)));
    }
  }

  /** A folder without photos may be one that was filed: then the welcome screen offers the undo.
   *  The answer may come late; it counts only for the run `tag` that asked. */
  async function offerUndoIfFiled(folder: string, tag: number): Promise<void> {
    if (state.screen !== "welcome" || state.folder !== folder || state.scanTag !== tag) return;
    let summary: unknown = null;
    try {
      summary = await bridge.invoke("load_filing_journal", { folder });
    } catch {
      summary = null;
    }
    const photos = filedPhotos(summary);
    if (photos !== null) set(folderWasFiled(state, tag, folder, photos));
  }

  return {
    texts,
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      const offs = [
        bridge.listen("scan-start", (p) => set(onScanStart(state, p))),
        bridge.listen("scan-progress", (p) => set(onScanProgress(state, p))),
        bridge.listen("export-progress", (p) => set(onExportProgress(state, p))),
        bridge.listen("scan-groups", (p) => {
          const wasPaused = state.paused;
          set(onScanGroups(state, p));
          // The main screen has no pause control: leaving the scanning screen resumes the scan.
          if (wasPaused && !state.paused) call("pause_scan", { paused: false });
        }),
      ];
      return () => offs.forEach((off) => off());
    },
    chooseFolder,
    togglePause() {
      set(togglePause(state));
      call("pause_scan", { paused: state.paused });
    },
    stop() {
      call("pause_scan", { paused: false });
      set(stopPressed(state));
      call("cancel_scan", {});
    },
    backToWelcome() {
      set(backToWelcome(state));
    },
    finalizeAll,
    exportPicks,
    async undoFiling() {
      const folder = state.folder;
      if (folder === "" || undoing || filing) return;
      undoing = true;
      try {
        let confirmed = false;
        try {
          confirmed = await bridge.confirm(texts.undoFiling.confirmMessage, texts.undoFiling.button);
        } catch {
          confirmed = false;
        }
        if (!confirmed || state.folder !== folder) return;
        let message: string;
        try {
          message = undoDoneMessage(await bridge.invoke("undo_finalize", { folder }), texts);
        } catch (reason) {
          set(undoFailed(state, folder, errorText(reason), texts));
          return;
        }
        if (state.folder !== folder) return;
        // The photos are back: a fresh scan shows them, with the decisions of the restored state file.
        await startRun(folder, message);
      } finally {
        undoing = false;
      }
    },
    openFolder() {
      if (state.folder !== "") bridge.openPath(state.folder).catch(() => {});
    },
    act(transition) {
      set(transition(state));
    },
    click(transition, detail = 1) {
      const at = now();
      const accepted = clickAccepted(guard, at, detail);
      guard = clicked(guard, at, detail);
      if (accepted) set(transition(state));
    },
    key(k, env = { columns: 1 }) {
      const command = keyCommand(keyContext(state), k);
      if (command === null) return false;
      set(runKeyCommand(state, command, env));
      if (command === "file") void finalizeAll();
      return true;
    },
  };
}

/** Keeps the last few preloaded images referenced so that their decoded pixels stay warm. */
function browserPreload(): (url: string) => void {
  const kept: HTMLImageElement[] = [];
  return (url) => {
    if (typeof Image === "undefined") return;
    const img = new Image();
    img.decoding = "async";
    img.src = url;
    img.decode?.().catch(() => {});
    kept.push(img);
    if (kept.length > 8) kept.shift();
  };
}
