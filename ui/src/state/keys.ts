// The keyboard map of the main screen. Only the z key looks at Command/Control: alone it zooms,
// with Command or Control it undoes, and with Shift added as well it does nothing (so the usual
// redo chord never zooms or undoes by accident). Every other key acts whatever modifiers are held.
import { cycleZoom, keepAll, keepNone, pickSide, selectGroup, undo } from "./duel";
import { currentGroup, groupList } from "./groups";
import type { PageState } from "./types";

export interface KeyPress {
  key: string;
  metaKey?: boolean;
  ctrlKey?: boolean;
  shiftKey?: boolean;
}

export type KeyAction = "left" | "right" | "up" | "down" | "keepAll" | "keepNone" | "zoom" | "undo";

export function keyAction(k: KeyPress): KeyAction | null {
  switch (k.key) {
    case "ArrowLeft": return "left";
    case "ArrowRight": return "right";
    case "ArrowUp": return "up";
    case "ArrowDown": return "down";
    case "a": case "A": return "keepAll";
    case "x": case "X": return "keepNone";
    case "u": case "U": return "undo";
    case "z": case "Z":
      if (!k.metaKey && !k.ctrlKey) return "zoom";
      return k.shiftKey ? null : "undo";
    default: return null;
  }
}

/** Applies a key press; keys act only on the main screen. */
export function applyKey(s: PageState, k: KeyPress): PageState {
  if (s.screen !== "main") return s;
  switch (keyAction(k)) {
    case "left": return pickSide(s, "left");
    case "right": return pickSide(s, "right");
    case "up": return s.activeGroup > 0 ? selectGroup(s, s.activeGroup - 1) : s;
    case "down": return s.activeGroup < groupList(s).length - 1 ? selectGroup(s, s.activeGroup + 1) : s;
    case "keepAll": return currentGroup(s) ? keepAll(s) : s;
    case "keepNone": return currentGroup(s) ? keepNone(s) : s;
    case "zoom": return cycleZoom(s);
    case "undo": return undo(s);
    default: return s;
  }
}
