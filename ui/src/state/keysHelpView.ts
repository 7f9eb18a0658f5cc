// The overlay that lists every key: the rows of the key table, grouped by section in the table's
// order, with their texts. It is drawn from the same table the key handler reads.
import type { Texts } from "../texts";
import { KEY_TABLE, type KeySection } from "./keys";

export interface KeysHelpView {
  title: string;
  sections: { id: KeySection; title: string; rows: { keys: string; does: string }[] }[];
}

export function keysHelpView(t: Texts): KeysHelpView {
  const sections: KeysHelpView["sections"] = [];
  for (const row of KEY_TABLE) {
    let section = sections.find((s) => s.id === row.section);
    if (!section) {
      section = { id: row.section, title: t.keys.sections[row.section], rows: [] };
      sections.push(section);
    }
    section.rows.push(t.keys.rows[row.id]);
  }
  return { title: t.keys.title, sections };
}
