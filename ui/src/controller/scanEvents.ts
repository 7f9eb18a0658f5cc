// The scan's events merged into the state (state/scan.ts counts them only while the current
// scan runs), and the moment of "sorting done" in the summary, ended by a timer.
import type { Bridge } from "../bridge";
import { onExportProgress } from "../state/exportPicks";
import { onScanGroups, onScanProgress, onScanStart, SCAN_END_NOTE_MS, scanEndNoted } from "../state/scan";
import type { Store } from "./store";

/** Registers the event listeners; answers the function that removes them. */
export function listenToScans(bridge: Bridge, store: Store): () => void {
  const offs = [
    bridge.listen("scan-start", (p) => store.set(onScanStart(store.get(), p))),
    bridge.listen("scan-progress", (p) => store.set(onScanProgress(store.get(), p))),
    bridge.listen("export-progress", (p) => store.set(onExportProgress(store.get(), p))),
    bridge.listen("scan-groups", (p) => {
      const wasPaused = store.get().paused;
      store.set(onScanGroups(store.get(), p));
      // The main screen has no pause control: leaving the scanning screen resumes the scan.
      if (wasPaused && !store.get().paused) {
        bridge.invoke("pause_scan", { paused: false, scan: store.get().scanTag }).catch(() => {});
      }
    }),
  ];
  return () => offs.forEach((off) => off());
}

/** Ends the summary's "sorting done" a moment after the scan ended on the main screen. */
export function noteScanEnd(store: Store): void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  store.afterChange(() => {
    if (!store.get().scanJustEnded || timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      store.set(scanEndNoted(store.get()));
    }, SCAN_END_NOTE_MS);
  });
}
