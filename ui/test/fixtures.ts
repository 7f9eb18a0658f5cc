// Small generated records and states for the state tests.
import { initialState } from "../src/state/initial";
import type { Group, PageState, Photo, ScanResult } from "../src/state/types";

export function photo(id: number, over: Partial<Photo> = {}): Photo {
  return {
    id,
    path: `/shoot/IMG_${id}.jpg`,
    raw_path: null,
    filename: `IMG_${id}.jpg`,
    is_raw: false,
    thumb_path: `/cache/thumbs/t${id}.jpg`,
    preview_path: `/cache/thumbs/p${id}.jpg`,
    quality: { score: 50, verdict: "ok" },
    cullState: "ok",
    rating: 0,
    orientation: 1,
    ...over,
  };
}

/** A group with `size` photos whose ids are `id * 10 + 0 .. size - 1`. */
export function group(id: number, size: number, culled = 0): Group {
  return {
    id,
    photos: Array.from({ length: size }, (_, i) => photo(id * 10 + i)),
    culled: Array.from({ length: culled }, (_, i) => photo(id * 10 + 5 + i, { cullState: "culled" })),
  };
}

export function scanOf(groups: Group[], rejected: Photo[] = []): ScanResult {
  return {
    groups,
    rejected,
    total: 99,
    kept: groups.reduce((n, g) => n + g.photos.length, 0),
    unreadable: [],
  };
}

/** The main screen over groups of the given sizes, first group current. */
export function mainWith(sizes: number[], over: Partial<PageState> = {}): PageState {
  return {
    ...initialState(),
    screen: "main",
    folder: "/shoot",
    scan: scanOf(sizes.map((n, i) => group(i, n))),
    ...over,
  };
}

export const ids = (s: PageState, gid: number) => s.winners.get(gid);

/** Commands the controller sends on its own in the background (shooting information, faces),
 *  left out where a test checks the order of the commands the user's steps send. */
export const BACKGROUND_COMMANDS: ReadonlySet<string> = new Set([
  "photo_info",
  "group_faces",
  "prepare_faces",
]);
