// The script the window runs at the start of every document of the page, before the page's own
// scripts: it installs `window.__quenvo`, the page's only way to the core.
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
#pragma once

#include <string_view>

namespace quenvo::gtk {

// The name under which the page posts its calls (window.webkit.messageHandlers.<name>).
inline constexpr const char* MESSAGE_HANDLER = "quenvo";

inline constexpr std::string_view PAGE_BRIDGE_SCRIPT = R"JS(
(() => {
  'use strict';
  if (window.__quenvo) return;

  // Events kept for a name nobody has listened to yet; bounded so a page that never listens
  // cannot make the window hold a whole scan's events.
  const EARLY_EVENTS_PER_NAME = 100000;

  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.quenvo;

  function call(message) {
    if (!handler) return Promise.reject('the window bridge is not available');
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return handler.postMessage(text).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
        return answer.ok;
      },
      (e) => { throw typeof e === 'string' ? e : String(e && e.message ? e.message : e); });
  }

  const listeners = new Map();  // name -> Set of entries
  const early = new Map();      // name -> payloads kept until the first listen
  const heard = new Set();      // names that have had a listener

  function report(error) {
    if (typeof reportError === 'function') reportError(error);
    else setTimeout(() => { throw error; });
  }

  function run(entry, payload) {
    try { entry(payload); } catch (error) { report(error); }
  }

  function deliver(batch) {
    for (const [name, payload] of batch) {
      const set = listeners.get(name);
      if (set && set.size) {
        for (const entry of Array.from(set)) if (set.has(entry)) run(entry, payload);
      } else if (!heard.has(name)) {
        let kept = early.get(name);
        if (!kept) early.set(name, kept = []);
        if (kept.length < EARLY_EVENTS_PER_NAME) kept.push(payload);
      }
    }
    return true;
  }

  function listen(name, handler) {
    name = String(name);
    let set = listeners.get(name);
    if (!set) listeners.set(name, set = new Set());
    const entry = (payload) => handler(payload);  // one entry per call, so unlisten is exact
    set.add(entry);
    if (!heard.has(name)) {
      heard.add(name);
      const kept = early.get(name);
      early.delete(name);
      // After listen returns, before any later batch: the order of events is kept.
      if (kept) queueMicrotask(() => { for (const p of kept) if (set.has(entry)) run(entry, p); });
    }
    return () => { set.delete(entry); };
  }

  Object.defineProperty(window, '__quenvoDeliver', { value: deliver });
  Object.defineProperty(window, '__quenvo', {
    value: Object.freeze({
      invoke: (command, args) =>
        call({ kind: 'invoke', command: String(command), args: args === undefined ? {} : args }),
      listen,
      pickFolder: (title) => call({ kind: 'pickFolder', title: String(title) }),
      confirm: (message, title) =>
        call({ kind: 'confirm', message: String(message), title: String(title) }),
      openPath: (path) => call({ kind: 'openPath', path: String(path) }).then(() => undefined),
    }),
  });
})();
)JS";

}  // namespace quenvo::gtk
