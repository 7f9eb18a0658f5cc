// Which frames of a group the duel has dealt with. In the plain duel the photos meet in the
// group's order (0 against 1, the survivor against 2, ...), so the pair alone says who was let go:
// every index below the pair but the champion's. Once the user brings a challenger in out of turn
// (the filmstrip), keeps both photos of a pair, or judges frames in the compare grid, the duel
// carries the lists itself. Either way the next challenger is the first frame in the group's order
// that has not met the champion yet, which in the plain duel is the one after the pair: the steps
// of the plain duel are unchanged.
import type { Duel } from "./types";

/** Indexes let go so far. */
export function outOf(duel: Duel): readonly number[] {
  if (duel.out) return duel.out;
  const top = Math.max(duel.champ, duel.challenger);
  const out: number[] = [];
  for (let i = 0; i < top; i++) if (i !== duel.champ && i !== duel.challenger) out.push(i);
  return out;
}

/** Indexes kept beside the champion. */
export function keptOf(duel: Duel): readonly number[] {
  return duel.kept ?? [];
}

/** Indexes still in the duel (neither let go nor kept beside it), the pair included, in order. */
export function inPlay(duel: Duel, size: number): number[] {
  const done = new Set([...outOf(duel), ...keptOf(duel)]);
  const left: number[] = [];
  for (let i = 0; i < size; i++) if (!done.has(i)) left.push(i);
  return left;
}

/** The first index that has not met the champion: not let go, not kept, not one of `pair`. */
export function firstUnmet(
  out: readonly number[],
  kept: readonly number[],
  pair: readonly number[],
  size: number,
): number | null {
  const met = new Set([...out, ...kept, ...pair]);
  for (let i = 0; i < size; i++) if (!met.has(i)) return i;
  return null;
}

/** The round of the duel, from 1: the frames that have met the champion so far. In the plain duel
 *  it is the larger index of the pair. */
export function roundOf(duel: Duel): number {
  return outOf(duel).length + keptOf(duel).length + 1;
}

/** The duel as the plain order would have it when its lists say no more than the pair does, so
 *  that a duel in the group's order stays {champ, challenger} alone. */
export function plainDuel(duel: Duel): Duel {
  const { champ, challenger } = duel;
  if (keptOf(duel).length > 0) return duel;
  if (!duel.out) return { champ, challenger };
  const implied = outOf({ champ, challenger });
  const out = [...duel.out].sort((a, b) => a - b);
  const same = out.length === implied.length && out.every((v, i) => v === implied[i]);
  return same ? { champ, challenger } : duel;
}
