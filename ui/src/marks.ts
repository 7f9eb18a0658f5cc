// Performance marks at the moments a user waits for, always on: a mark costs a few microseconds,
// and only a handful are made per screen or scan batch. bench/window_bench.mjs reads them in the
// real window (performance.getEntriesByType("mark")), so what it reports is the page's own clock.
//
//   quenvo:folder-chosen    the folder chooser answered with a folder
//   quenvo:scan-called      scan_folder was sent to the core
//   quenvo:scan-groups      a batch of groups reached the page (detail: the batch's size)
//   quenvo:scan-answered    scan_folder answered (or failed)
//   quenvo:welcome-painted  the welcome screen's first frame was painted
//   quenvo:duel-painted     a duel's two pictures were decoded and the frame after was painted
//                           (detail: the two pictures' paths)
//   quenvo:review-painted   the review screen's first frame was painted
import type { Bridge } from "./bridge";

export const MARK = {
  folderChosen: "quenvo:folder-chosen",
  scanCalled: "quenvo:scan-called",
  scanGroups: "quenvo:scan-groups",
  scanAnswered: "quenvo:scan-answered",
  welcomePainted: "quenvo:welcome-painted",
  duelPainted: "quenvo:duel-painted",
  reviewPainted: "quenvo:review-painted",
} as const;

/** Marks are kept until the page reloads; past this many, the oldest go (a long session). */
const MAX_MARKS = 2000;
let marks = 0;

export function mark(name: string, detail?: unknown): void {
  if (typeof performance === "undefined" || typeof performance.mark !== "function") return;
  if (++marks > MAX_MARKS) {
    performance.clearMarks();
    marks = 1;
  }
  try {
    performance.mark(name, detail === undefined ? undefined : { detail });
  } catch {
    // A timeline that refuses a mark costs the page nothing.
  }
}

/** Marks `name` once the frame after this moment has been painted: a task queued from the
 *  animation frame runs after that frame's style, layout and paint. */
export function markPainted(name: string, detail?: unknown): void {
  if (typeof requestAnimationFrame === "undefined") return;
  requestAnimationFrame(() => setTimeout(() => mark(name, detail), 0));
}

/** The bridge, with marks when a folder is chosen, a scan is called and answers, and a batch of
 *  groups arrives. Calls and events pass unchanged. */
export function markedBridge(bridge: Bridge): Bridge {
  return {
    ...bridge,
    invoke(command, args) {
      if (command !== "scan_folder") return bridge.invoke(command, args);
      mark(MARK.scanCalled);
      const answer = bridge.invoke(command, args);
      const answered = () => mark(MARK.scanAnswered);
      answer.then(answered, answered);
      return answer;
    },
    listen(event, handler) {
      if (event !== "scan-groups") return bridge.listen(event, handler);
      return bridge.listen(event, (payload) => {
        if (Array.isArray(payload) && payload.length > 0) mark(MARK.scanGroups, payload.length);
        handler(payload);
      });
    },
    async pickFolder(title) {
      const folder = await bridge.pickFolder(title);
      if (folder) mark(MARK.folderChosen);
      return folder;
    },
  };
}
