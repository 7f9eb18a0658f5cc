// Writes the folder's state file after every change of the decisions (or of what they belong
// to), always with the full state (state/autosave.ts): a save that failed is made good by the
// next change, which writes everything again. The side panel says that the decisions are not
// saved from the failed answer until a later save is written.
import { errorText, type Bridge } from "../bridge";
import { sessionInputsChanged, sessionSaved, sessionText } from "../state/autosave";
import type { Store } from "./store";

export function autosave(bridge: Bridge, store: Store): void {
  /** Number of the latest save: only its answer tells whether the decisions are saved. */
  let saves = 0;

  function save(): void {
    const state = store.get();
    const data = sessionText(state);
    if (data === null) return;
    const folder = state.folder;
    const save = ++saves;
    bridge.invoke("save_session", { folder, data }).then(
      () => {
        if (save === saves) store.set(sessionSaved(store.get(), folder, null));
      },
      (reason: unknown) => {
        if (save === saves) store.set(sessionSaved(store.get(), folder, errorText(reason)));
      },
    );
  }

  store.afterChange((before) => {
    if (sessionInputsChanged(before, store.get())) save();
  });
}
