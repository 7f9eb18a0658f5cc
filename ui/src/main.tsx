// Entry: one controller over the window's bridge, in the window's language, rendered into #root.
import { createRoot } from "react-dom/client";
import { windowBridge, windowLanguage } from "./bridge";
import { createController } from "./controller";
import { markedBridge } from "./marks";
import { App } from "./components/App";
import { textsFor } from "./texts";
import "./styles/app.css";

const language = windowLanguage();
const texts = textsFor(language);
// Screen readers pick their voice by the document's language.
document.documentElement.lang = language === "en" ? "en" : "zh-CN";
document.title = texts.documentTitle;
const controller = createController(markedBridge(windowBridge()), { texts });
controller.start();
createRoot(document.getElementById("root")!).render(<App controller={controller} />);
