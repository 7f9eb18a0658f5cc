// The main screen: the side panel on the left, the duel arena taking the rest.
import type { Controller } from "../controller";
import { arenaScreen } from "../state/arenaView";
import { sidePanelView } from "../state/sidePanel";
import type { PageState } from "../state/types";
import { Arena } from "./Arena";
import { SidePanel } from "./SidePanel";

export function MainScreen({ state, controller }: { state: PageState; controller: Controller }) {
  return (
    <div className="main">
      <SidePanel view={sidePanelView(state, controller.texts)} controller={controller} />
      <Arena view={arenaScreen(state, controller.texts)} act={controller.act} click={controller.click} />
    </div>
  );
}
