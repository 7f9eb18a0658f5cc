// Questions about the photos on screen, asked as they appear: the shooting information of the
// duel's pair (or the single view's or lightbox's photo), the faces of the lightbox's photo, and
// the loupe's regions and sharpness maps of the duel's pair or the compare grid's panes. Each
// answer fills in when it arrives; nothing on screen waits for one.
import type { Bridge } from "../bridge";
import type { CommandAnswer, CommandArgs, CommandName } from "../commands";
import { arenaView } from "../state/arenaView";
import { comparePhotos } from "../state/burst";
import { withSingleFaces } from "../state/faces";
import { LOUPE_REGION, cropWanted, withCrop, withSharpnessMap } from "../state/loupe";
import { photosOnScreen } from "../state/onScreen";
import { withPhotoInfo } from "../state/photoInfo";
import type { PageState } from "../state/types";
import type { Store } from "./store";

export function askAboutPhotosOnScreen(bridge: Bridge, store: Store): void {
  /** Photos asked about and not answered yet, one set per question. */
  const asking = new Set<string>();
  const facing = new Set<string>();
  const cropping = new Set<string>();
  const mapping = new Set<string>();

  /** Asks the core about one photo unless that question is on its way already (`pending` holds
   *  the photos asked); a failed call, or an answer the bridge could not read, answers null. The
   *  answer, already read by the bridge, is applied to the state as it is when it arrives. */
  function askAbout<C extends CommandName>(
    pending: Set<string>,
    path: string,
    command: C,
    args: CommandArgs<C>,
    apply: (s: PageState, answer: CommandAnswer<C> | null) => PageState,
  ): void {
    if (pending.has(path)) return;
    pending.add(path);
    bridge
      .invoke(command, args)
      .catch(() => null)
      .then((answer) => {
        pending.delete(path);
        store.set(apply(store.get(), answer));
      });
  }

  function askPhotoInfo(state: PageState): void {
    for (const { path } of photosOnScreen(state)) {
      if (state.photoInfo.has(path)) continue;
      askAbout(asking, path, "photo_info", { path }, (s, info) => withPhotoInfo(s, path, info));
    }
  }

  /** The faces of the photo in the review's large view. */
  function askSingleFaces(state: PageState): void {
    const photo = state.lightboxPhoto;
    if (!photo || state.faces.off || state.faces.single.has(photo.path)) return;
    const path = photo.path;
    askAbout(facing, path, "faces", { path }, (s, faces) => withSingleFaces(s, path, faces));
  }

  function askLoupe(state: PageState): void {
    const panes = comparePhotos(state);
    const view = arenaView(state);
    const photos = panes.length > 0 ? panes : view.kind === "duel" ? [view.left, view.right] : [];
    for (const { path } of photos) {
      if (state.loupe && cropWanted(state, path)) {
        const { cx, cy } = state.loupe;
        // A failed region is not asked for again at once; the next pan asks anew.
        askAbout(cropping, path, "detail_crop", { path, cx, cy, ...LOUPE_REGION }, (s, crop) =>
          crop ? withCrop(s, path, crop) : s,
        );
      }
      // The grid draws no map.
      if (state.sharpMap && panes.length === 0 && !state.sharpMaps.has(path)) {
        askAbout(mapping, path, "sharpness_map", { path }, (s, map) => withSharpnessMap(s, path, map));
      }
    }
  }

  store.afterChange(() => {
    askSingleFaces(store.get());
    askPhotoInfo(store.get());
    askLoupe(store.get());
  });
}
