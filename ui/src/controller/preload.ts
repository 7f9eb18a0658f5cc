// Fetches the previews that the next duel step shows (state/preload.ts) while the current one
// is on screen, each once; the browser's image cache keeps them.
import { assetUrl } from "../bridge";
import { previewsToPreload } from "../state/preload";
import type { Store } from "./store";

/** Most paths remembered as fetched before the memory starts over. */
const PRELOADED_MAX = 256;

/** Pictures whose decoded pixels are kept warm. */
const KEPT_WARM = 8;

export function preloadNextPreviews(store: Store, preload: (url: string) => void): void {
  const preloaded = new Set<string>();
  store.afterChange(() => {
    for (const path of previewsToPreload(store.get())) {
      if (preloaded.has(path)) continue;
      if (preloaded.size > PRELOADED_MAX) preloaded.clear();
      preloaded.add(path);
      preload(assetUrl(path));
    }
  });
}

/** Keeps the last few preloaded images referenced so that their decoded pixels stay warm. */
export function browserPreload(): (url: string) => void {
  const kept: HTMLImageElement[] = [];
  return (url) => {
    if (typeof Image === "undefined") return;
    const img = new Image();
    img.decoding = "async";
    img.src = url;
    img.decode?.().catch(() => {});
    kept.push(img);
    if (kept.length > KEPT_WARM) kept.shift();
  };
}
