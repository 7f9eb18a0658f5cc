// Faces of the groups, asked in the background one group at a time, in the order state/faces.ts
// gives (the group on screen first): the next question goes out when the last one has answered,
// across runs too, and nothing on screen waits for one.
import type { Bridge } from "../bridge";
import { facesAnswered, nextFacesAsk, parseGroupFaces } from "../state/faces";
import type { Store } from "./store";

export interface GroupFaces {
  /** Has the core load its face models while the user chooses a folder, when the processor is
   *  idle: with a scan running they would take many times as long. Once per page; a core that
   *  cannot is asked nothing more about it (the questions about faces say so themselves). */
  prepare(): void;
}

export function askGroupFaces(bridge: Bridge, store: Store): GroupFaces {
  /** A `group_faces` question is on its way. */
  let busy = false;
  let prepared = false;

  /** Sends the queue's next question. Its answer lands in the state as it then is (an answer for
   *  an earlier run or for photos the group no longer holds is not shown), and the next one goes. */
  function askNext(): void {
    if (busy) return;
    const { faces, ask } = nextFacesAsk(store.get());
    // Only the queue's own bookkeeping changes, which nothing draws: no redraw for it.
    if (faces !== store.get().faces) store.keep({ ...store.get(), faces });
    if (!ask) return;
    busy = true;
    bridge
      .invoke("group_faces", { paths: ask.paths })
      .then(parseGroupFaces, () => null)
      .then((answer) => {
        busy = false;
        const next = facesAnswered(store.get(), ask, answer);
        if (next !== store.get()) store.set(next);
        else askNext();
      });
  }

  store.afterChange(askNext);
  return {
    prepare() {
      if (prepared) return;
      prepared = true;
      bridge.invoke("prepare_faces", {}).catch(() => {});
    },
  };
}
