// The main screen: the side panel on the left, the duel arena taking the rest.
import type { Controller } from "../controller";
import type { PageState } from "../state/types";
import { Arena } from "./Arena";

export function MainScreen({ state, controller }: { state: PageState; controller: Controller }) {
  return (
    <div className="main">
      <aside>
        <button className="back-home" onClick={() => controller.backToWelcome()}>← 返回首页 · 换文件夹</button>
      </aside>
      <Arena state={state} act={controller.act} />
    </div>
  );
}
