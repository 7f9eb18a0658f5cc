// Copies the kept photos, with their RAW files and sidecars, to a folder the user chooses; the
// copy's progress arrives as events (controller/scanEvents.ts).
import { errorText, type Bridge } from "../bridge";
import { exportDone, exportFailed, exporting, exportStarted, photosToExport } from "../state/exportPicks";
import type { Texts } from "../texts";
import type { FolderDialog } from "./folderDialog";
import type { Store } from "./store";

export async function exportPicks(
  bridge: Bridge,
  store: Store,
  texts: Texts,
  dialog: FolderDialog,
): Promise<void> {
  const tag = store.get().scanTag;
  const photos = photosToExport(store.get());
  if (photos.length === 0 || exporting(store.get()) || dialog.open()) return;
  const dest = await dialog.pick(texts.exportPicks.dialogTitle);
  if (dest === null || store.get().scanTag !== tag || exporting(store.get())) return;
  store.set(exportStarted(store.get(), tag, photos.length));
  try {
    const copied = await bridge.invoke("export_winners", { photos, dest });
    store.set(exportDone(store.get(), tag, copied, dest));
  } catch (reason) {
    store.set(exportFailed(store.get(), tag, errorText(reason)));
  }
}
