// Picks the screen to show, builds its view model from the state, and wires the window's key
// presses to the controller.
import { useEffect, useSyncExternalStore } from "react";
import type { Controller } from "../controller";
import { shownCoreText } from "../state/labels";
import { reviewView } from "../state/review";
import { scanViewModel } from "../state/scanView";
import { filedView } from "../state/undoFiling";
import { MainScreen } from "./MainScreen";
import { ReviewScreen } from "./ReviewScreen";
import { ScanningScreen } from "./ScanningScreen";
import { WelcomeScreen } from "./WelcomeScreen";

export function App({ controller }: { controller: Controller }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (controller.key(e)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [controller]);

  switch (state.screen) {
    case "welcome":
      return (
        <WelcomeScreen
          texts={controller.texts.welcome}
          errorText={shownCoreText(state.errorText, controller.texts)}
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
      if (state.scan) return <ReviewScreen view={reviewView(state, controller.texts)} controller={controller} />;
      return <MainScreen state={state} controller={controller} />;
    default:
      return <MainScreen state={state} controller={controller} />;
  }
}
