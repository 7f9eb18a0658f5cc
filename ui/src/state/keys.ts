// The keyboard: one table of every key the page knows, read both by the key handler and by the
// overlay that lists the keys ("?"), so the two can never disagree.
//
// A row is what the overlay shows (its keys and what they do, both from the texts table) and the
// key presses it takes, each in the contexts where it acts: the main screen, the review grid, the
// lightbox over it, or the keys overlay itself. While the overlay is open only its own keys act.
//
// Modifiers: the keys of the first keyboard map (arrows, A, X, U) act whatever modifiers are held,
// and only Z looks at them: alone it zooms, with Command or Control it undoes, and with Shift added
// as well it does nothing (so the usual redo chord never zooms or undoes by accident). The keys
// added later (Enter, N, R, F, C, E, H, Esc, ?) act only without Command, Control or Alt, so browser
// and system chords such as Control+F or Control+R never file the folder or open the review. H
// steps forward and Shift+H back.
//
// Seeing the whole burst (state/burst.ts): `,` and `.` move the challenger along the filmstrip, P
// holds the champion, M marks a frame for the compare grid, B keeps both photos of the pair, K and
// then a digit keeps that many of the best frames, and G opens the compare grid. While K waits the
// digits are its own (so 1 does not open the loupe) and any other key lets it go; in the grid the
// digits 1 to 4 are the panes', Space opens the loupe on all of them, Esc or G leaves.
import {
  confirmOrReDuel,
  cycleZoom,
  flipKept,
  keepAll,
  keepNone,
  nextUndecided,
  pickSide,
  selectGroup,
  undo,
} from "./duel";
import { arenaView } from "./arenaView";
import { currentGroup, groupList } from "./groups";
import {
  closeLightbox,
  flipLightbox,
  moveReviewFocus,
  openFocused,
  recallFocused,
  recallShown,
  showMain,
  showReview,
} from "./review";
import { stepFaceLoupe, toggleFaceBoxes } from "./faces";
import {
  cancelKeepBest,
  cyclePane,
  keepBest,
  keepBoth,
  leaveCompare,
  openCompare,
  startKeepBest,
  stepChallenger,
  toggleMark,
  togglePin,
} from "./burst";
import { fileKey, withoutNotice } from "./finalize";
import { toggleLoupe, toggleSharpMap, toggleZoomLock, type SharpnessMap } from "./loupe";
import type { PageState } from "./types";

export interface KeyPress {
  key: string;
  metaKey?: boolean;
  ctrlKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
}

/** Where a key press lands: "keepBest" is the main screen after K, "compare" the compare grid. */
export type KeyContext = "main" | "keepBest" | "compare" | "review" | "lightbox" | "help";

type Digit = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9;
type Pane = 1 | 2 | 3 | 4;

/** What a key does. All are transitions of the page state; "file" is also the finalize with its
 *  native confirmation, which the controller runs after the transition. */
export type KeyCommand =
  | "left"
  | "right"
  | "up"
  | "down"
  | "nextUndecided"
  | "keepAll"
  | "keepNone"
  | "enter"
  | "zoom"
  | "undo"
  | "openReview"
  | "file"
  | "toggleHelp"
  | "closeHelp"
  | "loupe"
  | "zoomLock"
  | "sharpMap"
  | "faceBoxes"
  | "nextFace"
  | "previousFace"
  | "focusLeft"
  | "focusRight"
  | "focusUp"
  | "focusDown"
  | "openFocused"
  | "recallFocused"
  | "backToMain"
  | "lightboxPrev"
  | "lightboxNext"
  | "recallShown"
  | "closeLightbox"
  | "stripBack"
  | "stripOn"
  | "pin"
  | "mark"
  | "keepBoth"
  | "keepBestStart"
  | `keepBest${Digit}`
  | "keepBestCancel"
  | "compare"
  | `pane${Pane}`
  | "compareLoupe"
  | "compareLeave";

/** The rows of the table, in the overlay's order; their texts are in the texts table. */
export type KeyRowId =
  | "pick"
  | "group"
  | "nextUndecided"
  | "keepAll"
  | "keepNone"
  | "keepBoth"
  | "keepBest"
  | "enter"
  | "zoom"
  | "loupe"
  | "wheel"
  | "zoomLock"
  | "sharpMap"
  | "faceBoxes"
  | "faceLoupe"
  | "strip"
  | "pin"
  | "mark"
  | "compare"
  | "undo"
  | "review"
  | "file"
  | "reviewMove"
  | "reviewOpen"
  | "reviewRecall"
  | "reviewBack"
  | "lightboxFlip"
  | "lightboxRecall"
  | "lightboxClose"
  | "panes"
  | "compareLoupe"
  | "compareLeave"
  | "help";

/** The overlay's sections, in its order. */
export type KeySection = "main" | "compare" | "review" | "lightbox" | "anywhere";

export interface KeyBinding {
  matches: (k: KeyPress) => boolean;
  when: readonly KeyContext[];
  command: KeyCommand;
}

export interface KeyRow {
  id: KeyRowId;
  section: KeySection;
  bindings: readonly KeyBinding[];
}

/** The key, with any modifiers. */
const any =
  (...keys: string[]) =>
  (k: KeyPress) =>
    keys.includes(k.key);
/** The key without Command, Control or Alt (Shift is part of "?" on most layouts). */
const plain =
  (...keys: string[]) =>
  (k: KeyPress) =>
    keys.includes(k.key) && !k.metaKey && !k.ctrlKey && !k.altKey;
const letter = (ch: string) => plain(ch, ch.toUpperCase());
const zoomKey = (k: KeyPress) => (k.key === "z" || k.key === "Z") && !k.metaKey && !k.ctrlKey;
const undoChord = (k: KeyPress) =>
  (k.key === "z" || k.key === "Z") && Boolean(k.metaKey || k.ctrlKey) && !k.shiftKey;

const MAIN = ["main"] as const;
const MAIN_AND_GRID = ["main", "compare"] as const;
const GRID = ["compare"] as const;
const KEEP = ["keepBest"] as const;
const DIGITS: readonly Digit[] = [1, 2, 3, 4, 5, 6, 7, 8, 9];
const PANES: readonly Pane[] = [1, 2, 3, 4];
const REVIEW = ["review"] as const;
const LIGHTBOX = ["lightbox"] as const;

export const KEY_TABLE: readonly KeyRow[] = [
  {
    id: "pick",
    section: "main",
    bindings: [
      { matches: any("ArrowLeft"), when: MAIN, command: "left" },
      { matches: any("ArrowRight"), when: MAIN, command: "right" },
    ],
  },
  {
    id: "group",
    section: "main",
    bindings: [
      { matches: any("ArrowUp"), when: MAIN, command: "up" },
      { matches: any("ArrowDown"), when: MAIN, command: "down" },
    ],
  },
  {
    id: "nextUndecided",
    section: "main",
    bindings: [{ matches: letter("n"), when: MAIN, command: "nextUndecided" }],
  },
  { id: "keepAll", section: "main", bindings: [{ matches: any("a", "A"), when: MAIN, command: "keepAll" }] },
  {
    id: "keepNone",
    section: "main",
    bindings: [{ matches: any("x", "X"), when: MAIN, command: "keepNone" }],
  },
  { id: "keepBoth", section: "main", bindings: [{ matches: letter("b"), when: MAIN, command: "keepBoth" }] },
  {
    id: "keepBest",
    section: "main",
    bindings: [
      { matches: letter("k"), when: MAIN, command: "keepBestStart" },
      ...DIGITS.map((d) => ({ matches: plain(String(d)), when: KEEP, command: `keepBest${d}` as const })),
      // Any other key lets the waiting K go.
      { matches: () => true, when: KEEP, command: "keepBestCancel" },
    ],
  },
  { id: "enter", section: "main", bindings: [{ matches: plain("Enter"), when: MAIN, command: "enter" }] },
  { id: "zoom", section: "main", bindings: [{ matches: zoomKey, when: MAIN_AND_GRID, command: "zoom" }] },
  { id: "loupe", section: "main", bindings: [{ matches: plain("1"), when: MAIN, command: "loupe" }] },
  // The wheel is listed for the overlay; the zoom boxes take it, no key does.
  { id: "wheel", section: "main", bindings: [] },
  {
    id: "zoomLock",
    section: "main",
    bindings: [{ matches: letter("l"), when: MAIN_AND_GRID, command: "zoomLock" }],
  },
  { id: "sharpMap", section: "main", bindings: [{ matches: letter("s"), when: MAIN, command: "sharpMap" }] },
  {
    id: "faceBoxes",
    section: "main",
    bindings: [{ matches: letter("e"), when: MAIN, command: "faceBoxes" }],
  },
  {
    id: "faceLoupe",
    section: "main",
    bindings: [
      { matches: (k) => letter("h")(k) && !k.shiftKey, when: MAIN, command: "nextFace" },
      { matches: (k) => letter("h")(k) && Boolean(k.shiftKey), when: MAIN, command: "previousFace" },
    ],
  },
  {
    id: "strip",
    section: "main",
    bindings: [
      { matches: plain(","), when: MAIN, command: "stripBack" },
      { matches: plain("."), when: MAIN, command: "stripOn" },
    ],
  },
  { id: "pin", section: "main", bindings: [{ matches: letter("p"), when: MAIN, command: "pin" }] },
  { id: "mark", section: "main", bindings: [{ matches: letter("m"), when: MAIN, command: "mark" }] },
  { id: "compare", section: "main", bindings: [{ matches: letter("g"), when: MAIN, command: "compare" }] },
  {
    id: "undo",
    section: "main",
    bindings: [
      { matches: any("u", "U"), when: MAIN, command: "undo" },
      { matches: undoChord, when: MAIN, command: "undo" },
    ],
  },
  { id: "review", section: "main", bindings: [{ matches: letter("r"), when: MAIN, command: "openReview" }] },
  { id: "file", section: "main", bindings: [{ matches: letter("f"), when: MAIN, command: "file" }] },
  {
    id: "panes",
    section: "compare",
    bindings: PANES.map((p) => ({ matches: plain(String(p)), when: GRID, command: `pane${p}` as const })),
  },
  {
    id: "compareLoupe",
    section: "compare",
    bindings: [{ matches: plain(" "), when: GRID, command: "compareLoupe" }],
  },
  {
    id: "compareLeave",
    section: "compare",
    bindings: [
      { matches: plain("Escape"), when: GRID, command: "compareLeave" },
      { matches: letter("g"), when: GRID, command: "compareLeave" },
    ],
  },
  {
    id: "reviewMove",
    section: "review",
    bindings: [
      { matches: any("ArrowLeft"), when: REVIEW, command: "focusLeft" },
      { matches: any("ArrowRight"), when: REVIEW, command: "focusRight" },
      { matches: any("ArrowUp"), when: REVIEW, command: "focusUp" },
      { matches: any("ArrowDown"), when: REVIEW, command: "focusDown" },
    ],
  },
  {
    id: "reviewOpen",
    section: "review",
    bindings: [{ matches: plain("Enter"), when: REVIEW, command: "openFocused" }],
  },
  {
    id: "reviewRecall",
    section: "review",
    bindings: [{ matches: letter("c"), when: REVIEW, command: "recallFocused" }],
  },
  {
    id: "reviewBack",
    section: "review",
    bindings: [{ matches: plain("Escape"), when: REVIEW, command: "backToMain" }],
  },
  {
    id: "lightboxFlip",
    section: "lightbox",
    bindings: [
      { matches: any("ArrowLeft"), when: LIGHTBOX, command: "lightboxPrev" },
      { matches: any("ArrowRight"), when: LIGHTBOX, command: "lightboxNext" },
    ],
  },
  {
    id: "lightboxRecall",
    section: "lightbox",
    bindings: [{ matches: letter("c"), when: LIGHTBOX, command: "recallShown" }],
  },
  {
    id: "lightboxClose",
    section: "lightbox",
    bindings: [{ matches: plain("Escape"), when: LIGHTBOX, command: "closeLightbox" }],
  },
  {
    id: "help",
    section: "anywhere",
    bindings: [
      { matches: plain("?"), when: ["main", "compare", "review", "lightbox"], command: "toggleHelp" },
      { matches: plain("?", "Escape"), when: ["help"], command: "closeHelp" },
    ],
  },
];

/** Where a key press lands now, or null where the page takes no keys (welcome, scanning). */
export function keyContext(
  s: Pick<PageState, "keysHelp" | "screen" | "lightboxPhoto" | "burst">,
): KeyContext | null {
  if (s.keysHelp) return "help";
  if (s.screen === "main") return s.burst.compare ? "compare" : s.burst.keepPending ? "keepBest" : "main";
  if (s.screen === "rejected") return s.lightboxPhoto ? "lightbox" : "review";
  return null;
}

/** The command of `k` in `context`, or null when the key means nothing there. */
export function keyCommand(context: KeyContext | null, k: KeyPress): KeyCommand | null {
  if (context === null) return null;
  for (const row of KEY_TABLE) {
    for (const b of row.bindings) {
      if (b.when.includes(context) && b.matches(k)) return b.command;
    }
  }
  return null;
}

/** What the page around the state knows at the time of a key press. */
export interface KeyEnv {
  /** Cells a row of the review grid holds, as laid out now. */
  columns: number;
}

/** The transition of `command`. "file" only says in the hint line why a running scan keeps it
 *  from filing (the controller files); any other key clears that word. */
export function runKeyCommand(s: PageState, command: KeyCommand, env: KeyEnv): PageState {
  return command === "file" ? fileKey(s) : withoutNotice(keyTransition(s, command, env));
}

function keyTransition(s: PageState, command: Exclude<KeyCommand, "file">, env: KeyEnv): PageState {
  switch (command) {
    case "left":
      return arenaView(s).kind === "single" ? flipKept(s, -1) : pickSide(s, "left");
    case "right":
      return arenaView(s).kind === "single" ? flipKept(s, 1) : pickSide(s, "right");
    case "up":
      return s.activeGroup > 0 ? selectGroup(s, s.activeGroup - 1) : s;
    case "down":
      return s.activeGroup < groupList(s).length - 1 ? selectGroup(s, s.activeGroup + 1) : s;
    case "nextUndecided":
      return nextUndecided(s);
    case "keepAll":
      return currentGroup(s) ? keepAll(s) : s;
    case "keepNone":
      return currentGroup(s) ? keepNone(s) : s;
    case "enter":
      return confirmOrReDuel(s);
    case "zoom":
      return cycleZoom(s);
    case "loupe":
      return loupeKey(s);
    case "zoomLock":
      return toggleZoomLock(s);
    case "sharpMap":
      return arenaView(s).kind === "duel" ? toggleSharpMap(s) : s;
    case "faceBoxes":
      return toggleFaceBoxes(s);
    case "nextFace":
      return stepFaceLoupe(s, 1);
    case "previousFace":
      return stepFaceLoupe(s, -1);
    case "undo":
      return undo(s);
    case "openReview":
      return showReview(s);
    case "toggleHelp":
      return { ...s, keysHelp: !s.keysHelp };
    case "closeHelp":
      return closeKeysHelp(s);
    case "focusLeft":
      return moveReviewFocus(s, "left", env.columns);
    case "focusRight":
      return moveReviewFocus(s, "right", env.columns);
    case "focusUp":
      return moveReviewFocus(s, "up", env.columns);
    case "focusDown":
      return moveReviewFocus(s, "down", env.columns);
    case "openFocused":
      return openFocused(s);
    case "recallFocused":
      return recallFocused(s);
    case "backToMain":
      return showMain(s);
    case "lightboxPrev":
      return flipLightbox(s, -1);
    case "lightboxNext":
      return flipLightbox(s, 1);
    case "recallShown":
      return recallShown(s);
    case "closeLightbox":
      return closeLightbox(s);
    case "stripBack":
      return stepChallenger(s, -1);
    case "stripOn":
      return stepChallenger(s, 1);
    case "pin":
      return togglePin(s);
    case "mark":
      return toggleMark(s);
    case "keepBoth":
      return keepBoth(s);
    case "keepBestStart":
      return startKeepBest(s);
    case "keepBestCancel":
      return cancelKeepBest(s);
    case "compare":
      return openCompare(s);
    case "compareLoupe":
      return toggleLoupe(s);
    case "compareLeave":
      return leaveCompare(s);
    default:
      if (command.startsWith("keepBest")) return keepBest(s, Number(command.slice("keepBest".length)));
      if (command.startsWith("pane")) return cyclePane(s, Number(command.slice("pane".length)) - 1);
      return s;
  }
}

/** Key 1: the loupe on the duel, at the centre, or with the map shown on the tile where the two
 *  photos differ most; off again when it is on. */
export function loupeKey(s: PageState): PageState {
  const view = arenaView(s);
  if (view.kind !== "duel") return s.loupe ? { ...s, loupe: null } : s;
  const maps = [
    s.sharpMaps.get(view.left.path) ?? undefined,
    s.sharpMaps.get(view.right.path) ?? undefined,
  ] as [SharpnessMap | undefined, SharpnessMap | undefined];
  return toggleLoupe(s, undefined, maps);
}

export function openKeysHelp(s: PageState): PageState {
  return s.keysHelp ? s : { ...s, keysHelp: true };
}

export function closeKeysHelp(s: PageState): PageState {
  return s.keysHelp ? { ...s, keysHelp: false } : s;
}

/** A key press on the page state: its transition, or the state unchanged. */
export function applyKey(s: PageState, k: KeyPress, env: KeyEnv = { columns: 1 }): PageState {
  const command = keyCommand(keyContext(s), k);
  return command === null ? s : runKeyCommand(s, command, env);
}
