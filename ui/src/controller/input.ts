// The user's direct steps: pure transitions (a zoom, a pan, a group chosen), clicks that decide,
// which the click guard drops for a moment after the pair on screen changed (state/clickGuard.ts),
// and key presses through the key table (state/keys.ts).
import { clickAccepted, clicked, NO_CLICKS, pairChanged } from "../state/clickGuard";
import { keyCommand, keyContext, runKeyCommand, type KeyEnv, type KeyPress } from "../state/keys";
import type { PageState } from "../state/types";
import type { Store } from "./store";

export interface Input {
  act(transition: (s: PageState) => PageState): void;
  click(transition: (s: PageState) => PageState, detail?: number): void;
  key(k: KeyPress, env?: KeyEnv): boolean;
}

/** `now` is a clock in milliseconds; `finalizeAll` files the folder, as the key F asks. */
export function input(store: Store, now: () => number, finalizeAll: () => Promise<void>): Input {
  let guard = NO_CLICKS;
  store.afterChange((before) => {
    guard = pairChanged(guard, before, store.get(), now());
  });
  return {
    act(transition) {
      store.set(transition(store.get()));
    },
    click(transition, detail = 1) {
      const at = now();
      const accepted = clickAccepted(guard, at, detail);
      guard = clicked(guard, at, detail);
      if (accepted) store.set(transition(store.get()));
    },
    key(k, env = { columns: 1 }) {
      const command = keyCommand(keyContext(store.get()), k);
      if (command === null) return false;
      store.set(runKeyCommand(store.get(), command, env));
      if (command === "file") void finalizeAll();
      return true;
    },
  };
}
