// The main screen: the side panel on the left, the duel arena taking the rest.
import type { Controller } from "../controller";
import type { PageState } from "../state/types";
import { Arena } from "./Arena";
import { SidePanel } from "./SidePanel";

export function MainScreen({ state, controller }: { state: PageState; controller: Controller }) {
  return (
    <div className="main">
      <SidePanel state={state} controller={controller} />
      <Arena state={state} act={controller.act} />
    </div>
  );
}
