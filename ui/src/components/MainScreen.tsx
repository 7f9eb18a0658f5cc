// The main screen: the side panel on the left, the duel arena taking the rest. The arena takes
// the focus when the screen appears with nothing focused, so keys and Tab start there.
import { useEffect } from "react";
import type { Controller } from "../controller";
import { arenaScreen } from "../state/arenaView";
import { compareView } from "../state/burstView";
import { sidePanelView } from "../state/sidePanel";
import type { PageState } from "../state/types";
import { Arena } from "./Arena";
import { CompareGrid } from "./CompareGrid";
import { SidePanel } from "./SidePanel";

export function MainScreen({ state, controller }: { state: PageState; controller: Controller }) {
  useEffect(() => {
    const focused = document.activeElement;
    if (focused === null || focused === document.body) {
      document.querySelector<HTMLElement>(".arena")?.focus({ preventScroll: true });
    }
  }, []);
  // The compare grid stands in for the duel while it is open.
  const compare = compareView(state, controller.texts);
  return (
    <div className="main">
      <SidePanel view={sidePanelView(state, controller.texts)} controller={controller} />
      {compare ? (
        <CompareGrid view={compare} act={controller.act} keysButton={controller.texts.keys.open} />
      ) : (
        <Arena view={arenaScreen(state, controller.texts)} act={controller.act} click={controller.click} />
      )}
    </div>
  );
}
