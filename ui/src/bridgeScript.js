// @ts-check
// The script the window runs at the start of every document of the page, before the page's own
// scripts: it installs `window.__quenvo`, the page's only way to the core (its type is
// `WindowBridge` in bridge.ts, which this file is checked against; the page reads every answer
// through `checkedBridge` there). It is not part of the page's bundle: the window's build embeds
// this file as it is (shell/gtk) and injects it into every document.
//
// Calls go to the window as one JSON text through the script message handler "quenvo", whose
// reply is the JSON text {"ok": result} or {"err": "error text"}; the promise resolves with the
// result or rejects with the error text itself (a string), never with a wrapped Error.
//
// Events arrive from the window in batches, one script evaluation per batch, through
// `__quenvoDeliver`. An event whose name no listener has ever asked for is kept and handed to the
// first listener of that name, so nothing the core sent while the page was loading is lost; once
// a name has had a listener, an event without one is dropped. Handlers run one by one; a handler
// that throws is reported and does not stop the others.

/** @typedef {import("./bridge").WindowBridge} Bridge */
/** One listener registration. @typedef {(payload: unknown) => void} Entry */

(() => {
  "use strict";
  if (window.__quenvo) return;

  // Events kept for a name nobody has listened to yet; bounded so a page that never listens
  // cannot make the window hold a whole scan's events.
  const EARLY_EVENTS_PER_NAME = 100000;

  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quenvo;

  /** @param {object} message @returns {Promise<any>} */
  function call(message) {
    if (!handler) return Promise.reject("the window bridge is not available");
    let text;
    try {
      text = JSON.stringify(message);
    } catch (/** @type {any} */ e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return handler.postMessage(text).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, "err")) throw answer.err;
        return answer.ok;
      },
      (e) => {
        throw typeof e === "string" ? e : String(e && e.message ? e.message : e);
      },
    );
  }

  /** @type {Map<string, Set<Entry>>} */
  const listeners = new Map(); // name -> Set of entries
  /** @type {Map<string, unknown[]>} */
  const early = new Map(); // name -> payloads kept until the first listen
  /** @type {Set<string>} */
  const heard = new Set(); // names that have had a listener

  /** @param {unknown} error */
  function report(error) {
    if (typeof reportError === "function") reportError(error);
    else
      setTimeout(() => {
        throw error;
      });
  }

  /** @param {Entry} entry @param {unknown} payload */
  function run(entry, payload) {
    try {
      entry(payload);
    } catch (error) {
      report(error);
    }
  }

  /** @param {[string, unknown][]} batch */
  function deliver(batch) {
    for (const [name, payload] of batch) {
      const set = listeners.get(name);
      if (set && set.size) {
        for (const entry of Array.from(set)) if (set.has(entry)) run(entry, payload);
      } else if (!heard.has(name)) {
        let kept = early.get(name);
        if (!kept) early.set(name, (kept = []));
        if (kept.length < EARLY_EVENTS_PER_NAME) kept.push(payload);
      }
    }
    return true;
  }

  /** @type {Bridge["listen"]} */
  function listen(name, handler) {
    name = String(name);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    /** @type {Entry} */
    const entry = (payload) => handler(payload); // one entry per call, so unlisten is exact
    set.add(entry);
    if (!heard.has(name)) {
      heard.add(name);
      const kept = early.get(name);
      early.delete(name);
      // After listen returns, before any later batch: the order of events is kept.
      if (kept)
        queueMicrotask(() => {
          for (const p of kept) if (set.has(entry)) run(entry, p);
        });
    }
    return () => {
      set.delete(entry);
    };
  }

  Object.defineProperty(window, "__quenvoDeliver", { value: deliver });
  Object.defineProperty(window, "__quenvo", {
    value: Object.freeze(
      /** @satisfies {Bridge} */ ({
        invoke: (command, args) =>
          call({ kind: "invoke", command: String(command), args: args === undefined ? {} : args }),
        listen,
        pickFolder: (title) => call({ kind: "pickFolder", title: String(title) }),
        confirm: (message, title) =>
          call({ kind: "confirm", message: String(message), title: String(title) }),
        openPath: (path) => call({ kind: "openPath", path: String(path) }).then(() => undefined),
      }),
    ),
  });
})();
