// The page's only door to the core and the platform: the window installs `window.__quenvo`
// before any page script runs, and everything else in the page goes through this module.
// Cache images are shown through the "asset" scheme, whose URL holds the absolute path as one
// percent-encoded URI component (so every "/" becomes "%2F").
import type { Language } from "./texts";

export interface Bridge {
  /** Runs a core command; rejects with the core's error text unchanged. */
  invoke(command: string, args?: object): Promise<unknown>;
  /** Registers an event handler; answers the function that removes it. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** The native folder chooser; null when the user cancels. */
  pickFolder(title: string): Promise<string | null>;
  /** A native warning confirmation with OK and Cancel. */
  confirm(message: string, title: string): Promise<boolean>;
  /** Shows a folder in the file manager. */
  openPath(path: string): Promise<void>;
}

declare global {
  interface Window {
    __quenvo?: Bridge;
  }
}

export function assetUrl(path: string): string {
  return "asset://localhost/" + encodeURIComponent(path);
}

/** The rejection of a command as the text to show: the core rejects with a plain string. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** The language the window chose for the page; Chinese when it chose none (outside the window). */
export function windowLanguage(): Language {
  const chosen = typeof window !== "undefined" ? window.__quenvoLanguage : undefined;
  return chosen === "en" ? "en" : "zh";
}

/** The bridge that the window installed; outside the window, one whose every call fails. */
export function windowBridge(): Bridge {
  const installed = typeof window !== "undefined" ? window.__quenvo : undefined;
  if (installed) return installed;
  const missing = () => Promise.reject("window.__quenvo is missing");
  return {
    invoke: missing,
    listen: () => () => {},
    pickFolder: missing,
    confirm: missing,
    openPath: missing,
  };
}
