// The overlay that lists every key, drawn from the key table; "?" or Esc (or a click) closes it.
import { memo } from "react";
import type { KeysHelpView } from "../state/keysHelpView";
import { sameView } from "../state/sameView";

interface Props {
  view: KeysHelpView;
  onClose: () => void;
}

export const KeysHelp = memo(function KeysHelp({ view, onClose }: Props) {
  return (
    <div className="keys-help" onClick={onClose}>
      <div className="keys-card">
        <h2>{view.title}</h2>
        <div className="keys-sections">
          {view.sections.map((section) => (
            <section key={section.id}>
              <h3>{section.title}</h3>
              <dl>
                {section.rows.map((row) => (
                  <div key={row.keys + row.does} className="keys-row">
                    <dt><kbd>{row.keys}</kbd></dt>
                    <dd>{row.does}</dd>
                  </div>
                ))}
              </dl>
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}, sameView);
