// Entry: one controller over the window's bridge, rendered into #root.
import { createRoot } from "react-dom/client";
import { windowBridge } from "./bridge";
import { createController } from "./controller";
import { App } from "./components/App";
import "./styles/app.css";

const controller = createController(windowBridge());
controller.start();
createRoot(document.getElementById("root")!).render(<App controller={controller} />);
