// What the window offers every document besides `__quenvo` (bridge.ts): WebKit's script message
// handler "quenvo", registered by the window (shell/gtk/command_bridge.cpp), whose reply arrives
// as the value of the promise that postMessage answers; and the function through which the
// window delivers batches of events, which bridgeScript.js installs; and the language the window
// chose from the desktop's locale ("zh" or "en"), set before any page script runs.
interface Window {
  __quenvoLanguage?: string;
  webkit?: { messageHandlers?: { quenvo?: { postMessage(message: string): Promise<string> } } };
  __quenvoDeliver?: (batch: [string, unknown][]) => boolean;
}
