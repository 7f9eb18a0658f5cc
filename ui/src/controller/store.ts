// The page state and who hears of its changes. Every change goes through `set`, which runs the
// controller's effects (autosave, the questions about the photos on screen, preloading ...) in
// the order they were added, and then tells the view.
import type { PageState } from "../state/types";

export interface Store {
  get(): PageState;
  /** Replaces the state; unless `next` is the state already, runs the effects, then tells the
   *  listeners. */
  set(next: PageState): void;
  /** Replaces the state with no effect and no redraw: for bookkeeping that nothing draws. */
  keep(next: PageState): void;
  subscribe(listener: () => void): () => void;
  /** Adds an effect run after each change; `before` is the state the change replaced. */
  afterChange(effect: (before: PageState) => void): void;
}

export function createStore(initial: PageState): Store {
  let state = initial;
  const listeners = new Set<() => void>();
  const effects: ((before: PageState) => void)[] = [];
  return {
    get: () => state,
    set(next) {
      if (next === state) return;
      const before = state;
      state = next;
      for (const effect of effects) effect(before);
      for (const l of [...listeners]) l();
    },
    keep(next) {
      state = next;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    afterChange(effect) {
      effects.push(effect);
    },
  };
}
