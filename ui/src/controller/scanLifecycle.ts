// A run of a folder: its state file read, its scan started, the scan's events and answer merged
// into the state (state/scan.ts), pause and stop.
//
// Each scan the page starts is named to the core by the tag of its run (`scanTag`, which moves on
// with every folder chosen); pause, resume and stop name it too, so they act on that scan only.
// A new folder chosen while an older scan still runs cancels that scan by its id and starts the
// new one at once: the core drops an older scan's events once a newer one has begun, and the
// older scan's answer carries a tag that is no longer current, so the state ignores it.
import { errorText, type Bridge } from "../bridge";
import type { CommandArgs, CommandName } from "../commands";
import { parseRestore, restoreLoaded } from "../state/restore";
import {
  folderChosen,
  onScanFailed,
  onScanResult,
  scanCalled,
  stopPressed,
  togglePause,
} from "../state/scan";
import type { Texts } from "../texts";
import type { GroupFaces } from "./faces";
import { offerUndoIfFiled } from "./filing";
import type { FolderDialog } from "./folderDialog";
import type { Store } from "./store";

export interface ScanLifecycle {
  chooseFolder(): Promise<void>;
  /** A run of `folder`: its state file, its scan; `message` is shown while it runs. */
  startRun(folder: string, message?: string): Promise<void>;
  togglePause(): void;
  stop(): void;
}

interface Parts {
  bridge: Bridge;
  store: Store;
  texts: Texts;
  dialog: FolderDialog;
  faces: GroupFaces;
}

export function scanLifecycle({ bridge, store, texts, dialog, faces }: Parts): ScanLifecycle {
  /** The id of the scan started last, until it answers: the one a newer scan cancels. */
  let running: number | null = null;

  const call = <C extends CommandName>(command: C, args: CommandArgs<C>) =>
    bridge.invoke(command, args).catch(() => {});

  async function startRun(folder: string, message = ""): Promise<void> {
    store.set({ ...folderChosen(store.get(), folder), finalizeMessage: message });
    const tag = store.get().scanTag;
    let saved: unknown = null;
    try {
      saved = await bridge.invoke("load_session", { folder });
    } catch {
      saved = null;
    }
    store.set(restoreLoaded(store.get(), tag, parseRestore(saved, folder)));
    if (store.get().scanTag !== tag) return;
    if (running !== null) void call("cancel_scan", { scan: running });
    const scan = tag;
    running = scan;
    const answer = bridge.invoke("scan_folder", { folder, scan });
    store.set(scanCalled(store.get(), tag));
    try {
      const result = await answer;
      store.set(onScanResult(store.get(), tag, result));
    } catch (reason) {
      store.set(onScanFailed(store.get(), tag, errorText(reason)));
      // Not awaited: the journal is read as a task, and a slow answer holds up nothing.
      void offerUndoIfFiled(bridge, store, folder, tag);
    } finally {
      if (running === scan) running = null;
    }
  }

  return {
    async chooseFolder() {
      if (dialog.open()) return;
      faces.prepare();
      const folder = await dialog.pick(texts.folderDialogTitle);
      if (folder !== null) await startRun(folder);
    },
    startRun,
    togglePause() {
      store.set(togglePause(store.get()));
      void call("pause_scan", { paused: store.get().paused, scan: store.get().scanTag });
    },
    stop() {
      const scan = store.get().scanTag;
      void call("pause_scan", { paused: false, scan });
      store.set(stopPressed(store.get()));
      void call("cancel_scan", { scan });
    },
  };
}
