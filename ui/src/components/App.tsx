// Picks the screen to show, builds its view model from the state, and wires the window's key
// presses to the controller.
//
// Focus: a button pressed with the mouse gives the focus back to the page at once (to the arena
// on the main screen), so the next key reaches the key table and not the button, and a Tab from
// there stays among the arena's buttons. Enter and Space never press a button that has the
// keyboard's focus inside the arena: there they belong to the key table. The duel's pictures are
// the exception, as Enter on a picture means the same as a click on it: pick it; so are the
// filmstrip's frames and the compare grid's pane buttons, which a keyboard user reaches by Tab. Elsewhere a
// focused control keeps Enter and Space, so a keyboard user can still press it (a group row, a
// review picture, the lightbox's recall button).
import { useEffect, useSyncExternalStore } from "react";
import type { Controller } from "../controller";
import { closeKeysHelp } from "../state/keys";
import { keysHelpView } from "../state/keysHelpView";
import { reviewView } from "../state/review";
import { scanViewModel } from "../state/scanView";
import { filedView } from "../state/undoFiling";
import { KeysHelp } from "./KeysHelp";
import { MainScreen } from "./MainScreen";
import { ReviewScreen } from "./ReviewScreen";
import { ScanningScreen } from "./ScanningScreen";
import { WelcomeScreen } from "./WelcomeScreen";

const CONTROLS = "button, a[href], input, select, textarea, [role=button]";

const pressesControls = (key: string) => key === "Enter" || key === " ";

/** Cells a row of the review grid holds as laid out now. */
function reviewColumns(): number {
  const grid = document.querySelector(".rejected-view .grid");
  if (!grid) return 1;
  return getComputedStyle(grid).gridTemplateColumns.split(" ").filter(Boolean).length || 1;
}

function inArena(target: Element | null): boolean {
  return target !== null && target.closest(".arena") !== null;
}

/** Whether Enter and Space go to the focused control rather than to the key table. */
function leftToControl(target: Element | null): boolean {
  if (!target?.closest(CONTROLS)) return false;
  return !inArena(target) || target.closest(".zoom-box, .filmstrip-frame, .compare-pane button") !== null;
}

export function App({ controller }: { controller: Controller }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      // Taken already (the lightbox keeps Tab inside itself), or part of an input method's word.
      if (e.defaultPrevented || e.isComposing) return;
      const target = e.target instanceof Element ? e.target : null;
      if (pressesControls(e.key) && leftToControl(target)) return;
      const used = controller.key(e, { columns: reviewColumns() });
      if (used || (inArena(target) && pressesControls(e.key))) e.preventDefault();
    };
    // A focused button is pressed by Space when the key comes up.
    const onKeyUp = (e: KeyboardEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (e.key === " " && !leftToControl(target)) e.preventDefault();
    };
    const onClick = (e: MouseEvent) => {
      if (e.detail === 0) return; // pressed from the keyboard: the focus stays
      const button = e.target instanceof Element ? e.target.closest("button") : null;
      if (!button || document.activeElement !== button) return;
      const arena = document.querySelector<HTMLElement>(".arena");
      if (arena) arena.focus({ preventScroll: true });
      else button.blur();
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    document.addEventListener("click", onClick);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("keyup", onKeyUp);
      document.removeEventListener("click", onClick);
    };
  }, [controller]);

  return (
    <>
      {screen(state, controller)}
      {state.keysHelp && (
        <KeysHelp view={keysHelpView(controller.texts)} onClose={() => controller.act(closeKeysHelp)} />
      )}
    </>
  );
}

function screen(state: ReturnType<Controller["getState"]>, controller: Controller) {
  switch (state.screen) {
    case "welcome":
      return (
        <WelcomeScreen
          texts={controller.texts.welcome}
          errorText={state.errorText}
          filed={filedView(state, controller.texts)}
          onChoose={() => void controller.chooseFolder()}
          onUndoFiling={() => void controller.undoFiling()}
        />
      );
    case "scanning":
      return (
        <ScanningScreen
          view={scanViewModel(state, controller.texts)}
          onPause={() => controller.togglePause()}
          onStop={() => controller.stop()}
        />
      );
    case "rejected":
      if (state.scan)
        return <ReviewScreen view={reviewView(state, controller.texts)} controller={controller} />;
      return <MainScreen state={state} controller={controller} />;
    default:
      return <MainScreen state={state} controller={controller} />;
  }
}
