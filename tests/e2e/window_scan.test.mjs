// A real scan through the window: the task command, its three events from the scan's worker
// threads, and every thumbnail it wrote shown through the asset scheme from the private cache.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { makeShoot, startApp } from "./harness.mjs";

const PHOTOS = 30;

let app;
let shoot;
before(async () => {
  app = await startApp();
  ({ dir: shoot } = makeShoot({
    parent: app.home,
    folderName: "Shoot 2024 照片",
    count: PHOTOS,
    size: 800,
    seed: 3,
  }));
  await app.waitFor(() => document.readyState === "complete", { what: "the page to load" });
});
after(() => app?.close());

test("a scan sends its events to the page and its thumbnails load through the asset scheme", async () => {
  const run = await app.executeAsync(async function (folder, done) {
    const q = window.__quenvo;
    const events = { start: [], progress: [], groups: [] };
    const stops = [
      q.listen("scan-start", (p) => events.start.push(p)),
      q.listen("scan-progress", (p) => events.progress.push(p)),
      q.listen("scan-groups", (p) => events.groups.push(p)),
    ];
    const began = performance.now();
    const answer = await q.invoke("scan_folder", { folder }).then(
      (ok) => ({ ok }),
      (err) => ({ err }),
    );
    const ms = performance.now() - began;
    await new Promise((resolve) => setTimeout(resolve, 300)); // events may trail the answer
    stops.forEach((stop) => stop());
    const load = (file) =>
      new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve(image.naturalWidth);
        image.onerror = () => resolve(0);
        image.src = "asset://localhost/" + encodeURIComponent(file);
      });
    const widths = [];
    for (const p of events.progress) if (p.thumb) widths.push(await load(p.thumb));
    done({ answer, events, widths, ms });
  }, shoot);

  assert.ok(run.answer.ok, `scan_folder answered ${JSON.stringify(run.answer.err)}`);
  const { start, progress, groups } = run.events;
  assert.deepEqual(start, [{ total: PHOTOS }]);
  assert.equal(progress.length, PHOTOS);
  assert.deepEqual(
    progress.map((p) => p.done).sort((a, b) => a - b),
    Array.from({ length: PHOTOS }, (_, i) => i + 1),
  );
  for (const p of progress) assert.equal(p.total, PHOTOS);
  const recorded = progress.filter((p) => p.file !== null);
  const result = run.answer.ok;
  assert.equal(result.total, PHOTOS);
  const records =
    result.rejected.length +
    result.groups.reduce((sum, group) => sum + group.photos.length + group.culled.length, 0);
  assert.equal(recorded.length, records, "one progress event with a file per photo record");
  assert.ok(groups.length > 0 && groups.every((batch) => Array.isArray(batch) && batch.length > 0));
  assert.equal(run.widths.length, recorded.length);
  assert.ok(
    run.widths.every((width) => width > 0),
    `thumbnails shown: ${run.widths.join(" ")}`,
  );
  // ...although the cache is private to the user: its folders 0700, its files 0600.
  const thumbs = path.dirname(recorded[0].thumb);
  assert.equal(thumbs, path.join(app.home, ".cache", "com.quenvo.Quenvo", "thumbs"));
  for (const folder of [thumbs, path.dirname(thumbs)]) {
    assert.equal(fs.statSync(folder).mode & 0o777, 0o700, folder);
  }
  for (const p of recorded) assert.equal(fs.statSync(p.thumb).mode & 0o777, 0o600, p.thumb);
  console.log(
    `# scan of ${PHOTOS} photos through the window: ${run.ms.toFixed(0)} ms, ` +
      `${progress.length + start.length + groups.length} events`,
  );
});
