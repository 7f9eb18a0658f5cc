// Filing the folder's photos after the native confirmation, and putting back what the last
// filing moved. Both hold the decisions still while the core works (state/filed.ts); an undo
// scans the folder again, whose restored state file brings the decisions back.
import { errorText, type Bridge } from "../bridge";
import { filingFailed, filingStarted } from "../state/filed";
import {
  canFinalize,
  confirmMessage,
  finalizeArgs,
  finalizeDoneMessage,
  finalizeFailedMessage,
  finalizeSplit,
  withFinalizeMessage,
  type FinalizeSplit,
} from "../state/finalize";
import { withFiledPicks } from "../state/exportPicks";
import { filedPhotos, filingDone, folderWasFiled, undoDoneMessage, undoFailed } from "../state/undoFiling";
import type { Texts } from "../texts";
import type { Store } from "./store";

export interface Filing {
  finalizeAll(): Promise<void>;
  undoFiling(): Promise<void>;
}

/** A native confirmation; a failed dialog counts as Cancel. */
const confirmed = (bridge: Bridge, message: string, title: string) =>
  bridge.confirm(message, title).catch(() => false);

export function filing(
  bridge: Bridge,
  store: Store,
  texts: Texts,
  startRun: (folder: string, message: string) => Promise<void>,
): Filing {
  let filing = false;
  let undoing = false;

  async function finalize(folder: string, tag: number, split: FinalizeSplit): Promise<void> {
    // The lists were made before the dialog: they hold only for the run they were made from.
    const ok = await confirmed(bridge, confirmMessage(split, texts), texts.finalize.confirmTitle);
    if (!ok || store.get().scanTag !== tag || !canFinalize(store.get())) return;
    store.set(filingStarted(store.get(), folder));
    try {
      const counts = await bridge.invoke("finalize", finalizeArgs(folder, split));
      const message = finalizeDoneMessage(counts, texts);
      store.set(filingDone(withFinalizeMessage(store.get(), folder, message), folder));
      store.set(withFiledPicks(store.get(), tag, counts));
    } catch (reason) {
      const message = finalizeFailedMessage(errorText(reason), texts);
      store.set(filingFailed(withFinalizeMessage(store.get(), folder, message), folder));
    }
  }

  async function undo(folder: string): Promise<void> {
    const ok = await confirmed(bridge, texts.undoFiling.confirmMessage, texts.undoFiling.button);
    if (!ok || store.get().folder !== folder) return;
    let message: string;
    try {
      message = undoDoneMessage(await bridge.invoke("undo_finalize", { folder }), texts);
    } catch (reason) {
      store.set(undoFailed(store.get(), folder, errorText(reason), texts));
      return;
    }
    if (store.get().folder !== folder) return;
    // The photos are back: a fresh scan shows them, with the decisions of the restored state file.
    await startRun(folder, message);
  }

  return {
    async finalizeAll() {
      const s = store.get();
      const split = finalizeSplit(s);
      if (!split || !canFinalize(s) || filing) return;
      filing = true;
      try {
        await finalize(s.folder, s.scanTag, split);
      } finally {
        filing = false;
      }
    },
    async undoFiling() {
      const folder = store.get().folder;
      if (folder === "" || undoing || filing) return;
      undoing = true;
      try {
        await undo(folder);
      } finally {
        undoing = false;
      }
    },
  };
}

/** A folder without photos may be one that was filed: then the welcome screen offers the undo.
 *  The answer may come late; it counts only for the run `tag` that asked. */
export async function offerUndoIfFiled(
  bridge: Bridge,
  store: Store,
  folder: string,
  tag: number,
): Promise<void> {
  const s = store.get();
  if (s.screen !== "welcome" || s.folder !== folder || s.scanTag !== tag) return;
  const summary = await bridge.invoke("load_filing_journal", { folder }).catch(() => null);
  const photos = filedPhotos(summary);
  if (photos !== null) store.set(folderWasFiled(store.get(), tag, folder, photos));
}
