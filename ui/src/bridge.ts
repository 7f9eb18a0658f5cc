// The page's only door to the core and the platform: the window installs `window.__quenvo`
// before any page script runs, and everything else in the page goes through this module.
// Cache images are shown through the "asset" scheme, whose URL holds the absolute path as one
// percent-encoded URI component (so every "/" becomes "%2F").
//
// The page sees the window's bridge through `checkedBridge`: `invoke` is typed per command from
// the map of commands (commands.ts), so a wrong name, a missing or misspelt argument or one of
// another type is a compile error, and every answer is read where it enters the page; an answer
// that is not what the page reads rejects the call with a text that says what is wrong.
import { WrongAnswer } from "./answers";
import { COMMANDS, type CommandAnswer, type CommandArgs, type CommandName } from "./commands";
import type { Language } from "./texts";

/** The bridge as the page uses it. */
export interface Bridge {
  /** Runs a core command; answers its checked result, or rejects with the core's error text
   *  unchanged (or, for an answer the page cannot read, a text that says so). */
  invoke<C extends CommandName>(command: C, args: CommandArgs<C>): Promise<CommandAnswer<C>>;
  /** Registers an event handler; answers the function that removes it. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** The native folder chooser; null when the user cancels. */
  pickFolder(title: string): Promise<string | null>;
  /** A native warning confirmation with OK and Cancel. */
  confirm(message: string, title: string): Promise<boolean>;
  /** Shows a folder in the file manager. */
  openPath(path: string): Promise<void>;
}

/** The bridge as the window installs it (bridgeScript.js): any command, answers unread. */
export interface WindowBridge extends Omit<Bridge, "invoke"> {
  invoke(command: string, args?: object): Promise<unknown>;
}

declare global {
  interface Window {
    __quenvo?: WindowBridge;
  }
}

/** The text a call rejects with when the core's answer is not what the page reads. */
export function wrongAnswerText(command: string, wrong: WrongAnswer): string {
  return `the core's answer to ${command} cannot be read: ${wrong.why}`;
}

/** The page's bridge over the window's: typed calls, every answer read on its way in. */
export function checkedBridge(window: WindowBridge): Bridge {
  return {
    invoke<C extends CommandName>(command: C, args: CommandArgs<C>): Promise<CommandAnswer<C>> {
      return window.invoke(command, args).then((answer) => {
        const read = COMMANDS[command].answer(answer);
        if (read instanceof WrongAnswer) throw wrongAnswerText(command, read);
        return read as CommandAnswer<C>;
      });
    },
    listen: (event, handler) => window.listen(event, handler),
    pickFolder: (title) => window.pickFolder(title),
    confirm: (message, title) => window.confirm(message, title),
    openPath: (path) => window.openPath(path),
  };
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

/** The bridge that the window installed, checked; outside the window, one whose every call
 *  fails. */
export function windowBridge(): Bridge {
  const installed = typeof window !== "undefined" ? window.__quenvo : undefined;
  if (installed) return checkedBridge(installed);
  const missing = () => Promise.reject("window.__quenvo is missing");
  return {
    invoke: missing,
    listen: () => () => {},
    pickFolder: missing,
    confirm: missing,
    openPath: missing,
  };
}
