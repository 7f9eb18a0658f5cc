// Where a locked zoom looks on arriving at another group. The lock keeps the zoom level and the
// loupe from group to group, but another group is another scene: the old spot would land on
// background there. So the point moves to where the new group's first frame has its subject (its
// leftmost face when its faces are known, else its sharpest tile when its sharpness map is, else
// the middle), and the pan starts from the middle. Inside a group nothing moves.
import { facesOfPhoto } from "./faces";
import { groupList } from "./groups";
import { tileCentre, viewAfterStep, type Loupe } from "./loupe";
import type { Group, PageState } from "./types";

const MIDDLE: Loupe = { cx: 0.5, cy: 0.5 };

/** The point of group `g` a locked loupe goes to. */
export function subjectOf(s: Pick<PageState, "faces" | "sharpMaps">, g: Group): Loupe {
  const first = g.photos[0];
  if (!first) return MIDDLE;
  const face = facesOfPhoto(s.faces, g, first)?.faces[0];
  if (face) return { cx: face.box[0] + face.box[2] / 2, cy: face.box[1] + face.box[3] / 2 };
  const map = s.sharpMaps.get(first.path);
  return map ? tileCentre(map.sharpest) : MIDDLE;
}

/** Zoom, pan and loupe once group `index` is the current one. */
export function viewOnArrival(s: PageState, index: number): Pick<PageState, "zoom" | "loupe"> {
  if (!s.zoomLock || index === s.activeGroup) return viewAfterStep(s);
  const g = groupList(s)[index];
  const subject = g ? subjectOf(s, g) : MIDDLE;
  return { zoom: { ...s.zoom, tx: 0, ty: 0 }, loupe: s.loupe ? subject : null };
}
