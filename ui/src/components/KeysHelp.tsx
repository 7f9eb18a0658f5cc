// The overlay that lists every key, drawn from the key table; "?" or Esc (or a click) closes it.
// A modal dialog: it takes the focus while it shows and gives it back when it goes. The focus sits
// on the card, which scrolls when the list is longer than the window, so the arrow and page keys
// scroll it.
import { memo, useEffect, useRef } from "react";
import type { KeysHelpView } from "../state/keysHelpView";
import { sameView } from "../state/sameView";

interface Props {
  view: KeysHelpView;
  onClose: () => void;
}

export const KeysHelp = memo(function KeysHelp({ view, onClose }: Props) {
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    card.current?.focus();
    return () => {
      if (before?.isConnected) before.focus({ preventScroll: true });
    };
  }, []);
  return (
    <div
      className="keys-help"
      role="dialog"
      aria-modal="true"
      aria-labelledby="keys-help-title"
      onClick={onClose}
      onKeyDown={(e) => {
        // Nothing inside takes the focus: Tab stays on the dialog.
        if (e.key === "Tab") e.preventDefault();
      }}
    >
      <div ref={card} className="keys-card" tabIndex={0}>
        <h2 id="keys-help-title">{view.title}</h2>
        <div className="keys-sections">
          {view.sections.map((section) => (
            <section key={section.id}>
              <h3>{section.title}</h3>
              <dl>
                {section.rows.map((row) => (
                  <div key={row.keys + row.does} className="keys-row">
                    <dt>
                      <kbd>{row.keys}</kbd>
                    </dt>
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
