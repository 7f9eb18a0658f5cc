// What the page may not do to the window or through it: a message nested 200,000 levels deep is
// answered with an error and the window lives on; and the page reaches
// no network at all (a local HTTP server started here sees no request of any kind), while its own
// files and cache images still load.
import assert from "node:assert/strict";
import { once } from "node:events";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";

import { startApp } from "./harness.mjs";
import { greyPng } from "./png.mjs";

const TITLE = "昆沃 Quenvo · 疾风选片";

let app;
before(async () => {
  app = await startApp();
  await app.waitFor(() => document.readyState === "complete", { what: "the page to load" });
});
after(() => app?.close());

test("a message nested 200,000 levels deep is refused and the window lives on", async () => {
  const answers = await app.executeAsync(async function (done) {
    const handler = window.webkit.messageHandlers.quenvo;
    const deep = "[".repeat(200000) + "]".repeat(200000);
    const raw = await handler.postMessage(
      `{"kind":"invoke","command":"pause_scan","args":{"paused":${deep}}}`,
    );
    const shallow = await handler.postMessage(
      `{"kind":"invoke","command":"cancel_scan","args":{"x":${"[".repeat(60) + "]".repeat(60)}}}`,
    );
    // Through the page's own bridge: 65 levels of arguments. (The size limit is checked by the
    // same function, tested on its own: a 64 MB message takes the page seconds to send.)
    let args = {};
    for (let i = 0; i < 65; i++) args = { a: args };
    const invoke = (command, a) =>
      window.__quenvo.invoke(command, a).then(
        (ok) => ({ ok }),
        (err) => ({ err }),
      );
    const nested = await invoke("pause_scan", args);
    done({ raw: JSON.parse(raw), shallow: JSON.parse(shallow), nested });
  });
  assert.match(answers.raw.err, /nested too deeply: more than 64 levels/);
  assert.deepEqual(answers.shallow, { ok: null }, "a message within the limits still runs");
  assert.match(answers.nested.err, /nested too deeply/);

  assert.deepEqual(await app.invoke("load_session", { folder: app.home }), { ok: null });
  assert.equal(app.windowsTitled(TITLE).length, 1, "the window is still open");
});

test("the page reaches no network, while its own files and cache images load", async () => {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "access-control-allow-origin": "*", "content-type": "text/plain" });
    response.end("reached");
  });
  server.on("upgrade", (request, socket) => {
    requests.push(`UPGRADE ${request.url}`);
    socket.destroy();
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const origin = `http://127.0.0.1:${server.address().port}`;

  const image = path.join(app.home, "cache-like 照片.png");
  fs.writeFileSync(image, greyPng(1, 1));
  try {
    const seen = await app.executeAsync(
      async function (origin, imagePath, done) {
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
        const settle = (promise) =>
          Promise.race([
            promise.then(
              () => "loaded",
              () => "failed",
            ),
            new Promise((resolve) => setTimeout(() => resolve("no answer"), 3000)),
          ]);
        const element = (tag, props) =>
          new Promise((resolve, reject) => {
            const node = Object.assign(
              document.createElement(tag),
              { onload: resolve, onerror: reject },
              props,
            );
            document.body.appendChild(node);
          });
        const attempts = {
          image: settle(
            new Promise((resolve, reject) => {
              const img = new Image();
              img.onload = resolve;
              img.onerror = reject;
              img.src = `${origin}/img`;
            }),
          ),
          fetch: settle(fetch(`${origin}/fetch`)),
          xhr: settle(
            new Promise((resolve, reject) => {
              const request = new XMLHttpRequest();
              request.onload = resolve;
              request.onerror = reject;
              try {
                request.open("GET", `${origin}/xhr`);
                request.send();
              } catch (e) {
                reject(e);
              }
            }),
          ),
          eventSource: settle(
            new Promise((resolve, reject) => {
              try {
                const source = new EventSource(`${origin}/events`);
                source.onopen = resolve;
                source.onerror = () => {
                  source.close();
                  reject();
                };
              } catch (e) {
                reject(e);
              }
            }),
          ),
          webSocket: settle(
            new Promise((resolve, reject) => {
              try {
                const socket = new WebSocket(`${origin.replace("http", "ws")}/socket`);
                socket.onopen = resolve;
                socket.onerror = reject;
              } catch (e) {
                reject(e);
              }
            }),
          ),
          styleSheet: settle(element("link", { rel: "stylesheet", href: `${origin}/style.css` })),
          script: settle(element("script", { src: `${origin}/script.js` })),
          font: settle(new FontFace("Probe", `url(${origin}/font.woff2)`).load()),
        };
        // These report no failure that can be told from success (a beacon says only whether it was
        // queued, a frame loads an empty document in place of a refused one); the server tells.
        try {
          navigator.sendBeacon(`${origin}/beacon`, "x");
        } catch {
          /* refused at once */
        }
        document.body.appendChild(
          Object.assign(document.createElement("iframe"), { src: `${origin}/frame` }),
        );
        document.body.appendChild(
          Object.assign(document.createElement("audio"), { src: `${origin}/audio`, preload: "auto" }),
        );
        // A CSS background image, set through the style object as the page's own code may.
        const box = document.createElement("div");
        box.style.backgroundImage = `url(${origin}/background.png)`;
        box.style.width = box.style.height = "4px";
        document.body.appendChild(box);
        // An inline script the page adds to itself does not run.
        const inline = document.createElement("script");
        inline.textContent = "window.__inlineRan = true;";
        document.body.appendChild(inline);

        const results = {};
        for (const [name, attempt] of Object.entries(attempts)) results[name] = await attempt;
        await new Promise((resolve) => setTimeout(resolve, 500));

        const own = await fetch("/index.html").then(
          (r) => r.status,
          () => 0,
        );
        const cacheImage = await new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(img.naturalWidth);
          img.onerror = () => resolve(0);
          img.src = "asset://localhost/" + encodeURIComponent(imagePath);
        });
        done({
          results,
          inlineRan: window.__inlineRan === true,
          violations: [...new Set(violations)].sort(),
          own,
          cacheImage,
          rendered: document.querySelector("#root").childElementCount,
          styleRules: [...document.styleSheets].reduce((n, sheet) => {
            try {
              return n + sheet.cssRules.length;
            } catch {
              return n;
            }
          }, 0),
        });
      },
      origin,
      image,
    );

    for (const [name, outcome] of Object.entries(seen.results)) {
      assert.notEqual(outcome, "loaded", `${name} must not reach the network`);
    }
    assert.equal(seen.inlineRan, false, "an inline script does not run");
    assert.deepEqual(requests, [], "the local server saw no request");
    for (const directive of [
      "connect-src",
      "font-src",
      "frame-src",
      "img-src",
      "media-src",
      "script-src-elem",
      "style-src-elem",
    ]) {
      assert.ok(
        seen.violations.includes(directive),
        `the policy's ${directive} refused a load: ${seen.violations}`,
      );
    }
    assert.equal(seen.own, 200, "the page still fetches its own files");
    assert.equal(seen.cacheImage, 1, "a cache image still loads through the asset scheme");
    assert.ok(seen.rendered > 0, "the page's script ran");
    assert.ok(seen.styleRules > 0, "the page's style sheet applies");
  } finally {
    server.close();
    server.closeAllConnections();
  }
});
