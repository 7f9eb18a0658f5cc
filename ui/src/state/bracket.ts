// An exposure bracket in the arena: its title, each frame's exposure compensation, and the
// keep-all action offered as the natural choice. A bracket's frames were exposed differently on
// purpose, to be merged later, so the set is normally kept whole; the duel stays for the user who
// wants only one frame.
import type { Texts } from "../texts";
import type { Group } from "./types";

export function isBracket(group: Pick<Group, "kind">): boolean {
  return group.kind === "bracket";
}

/** The arena's title over a bracket group ("包围曝光 · 5 张"); null for every other group. */
export function bracketTitle(group: Pick<Group, "kind" | "photos">, t: Texts): string | null {
  return isBracket(group) ? t.arena.bracketTitle(group.photos.length) : null;
}

/**
 * Exposure compensation as a camera's display shows it: "0 EV", "+1 EV", "−2 EV", "+0.7 EV"
 * (a true minus sign; one decimal unless whole, so thirds of a stop read as 0.3 and 0.7).
 * Null when the camera wrote none.
 */
export function evText(bias: number | null | undefined, t: Texts): string | null {
  if (typeof bias !== "number" || !Number.isFinite(bias)) return null;
  // Round the size, not the signed value, so that −0.25 and +0.25 stay mirror images.
  const tenths = Math.round(Math.abs(bias) * 10);
  if (tenths === 0) return t.arena.exposure("0");
  const size = tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1);
  return t.arena.exposure((bias < 0 ? "\u2212" : "+") + size);
}

/** A frame's exposure line: shown only in a bracket group, and only when it is known. */
export function frameExposure(
  group: Pick<Group, "kind">,
  photo: { exposure_bias?: number | null },
  t: Texts,
): string | null {
  return isBracket(group) ? evText(photo.exposure_bias, t) : null;
}

/** Why keep-all is the suggested action, for screen readers; null where nothing is suggested. */
export function keepAllSuggestion(group: Pick<Group, "kind">, t: Texts): string | null {
  return isBracket(group) ? t.arena.keepSetSuggested : null;
}
