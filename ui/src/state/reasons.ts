// Why a file could not be read, as the review lists it: the core's reasons are English texts of
// its readers (a few are Chinese texts of the core, which the core table turns into English for
// the English page). The Chinese page shows the known ones in Chinese: whole reasons, a known
// beginning with the rest shown the same way (the system's own words stay as they came), and
// the readers' patterns naming a format. A reason nobody knows (a decoding library's own message) is shown as it came.
import { shownCoreText } from "./labels";
import type { Texts } from "../texts";

const FORMAT_PATTERNS: [RegExp, (t: Texts["reasons"], format: string) => string][] = [
  [/^damaged (\S+) data$/, (t, f) => t.damaged(f)],
  [/^truncated (\S+) data$/, (t, f) => t.truncated(f)],
  [/^not (\S+) data$/, (t, f) => t.notFormat(f)],
  [/^unsupported (\S+) variant$/, (t, f) => t.variant(f)],
];

export function shownReason(reason: string, t: Texts): string {
  const core = shownCoreText(reason, t);
  if (core !== reason) return core;
  const r = t.reasons;
  if (Object.hasOwn(r.exact, reason)) return r.exact[reason]!;
  for (const [start, shown] of Object.entries(r.prefixed)) {
    if (reason.startsWith(start)) return shown + shownReason(reason.slice(start.length), t);
  }
  for (const [pattern, shown] of FORMAT_PATTERNS) {
    const m = pattern.exec(reason);
    if (m) return shown(r, m[1]!);
  }
  return reason;
}
