// The main screen: the side panel on the left, the duel arena taking the rest. The arena takes
// the focus when the screen appears with nothing focused, so keys and Tab start there.
import { useEffect } from "react";
import type { Controller } from "../controller";
import { arenaScreen } from "../state/arenaView";
import { sidePanelView } from "../state/sidePanel";
import type { PageState } from "../state/types";
import { Arena } from "./Arena";
import { SidePanel } from "./SidePanel";

export function MainScreen({ state, controller }: { state: PageState; controller: Controller }) {
  useEffect(() => {
    const focused = document.activeElement;
    if (focused === null || focused === document.body) {
      document.querySelector<HTMLElement>(".arena")?.focus({ preventScroll: true });
    }
  }, []);
  return (
    <div className="main">
      <SidePanel view={sidePanelView(state, controller.texts)} controller={controller} />
      <Arena view={arenaScreen(state, controller.texts)} act={controller.act} click={controller.click} />
    </div>
  );
}
