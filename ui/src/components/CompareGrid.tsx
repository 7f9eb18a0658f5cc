// The compare grid: up to four frames of the group side by side, in place of the duel. One zoom,
// one pan and one loupe serve every pane, as they serve both sides of the duel. Each pane says its
// number (its key) and is kept or let go by its buttons, its key or a click on its picture.
import { memo, useState } from "react";
import { cyclePane, leaveCompare, setPane } from "../state/burst";
import type { CompareView, PaneView } from "../state/burstView";
import { openKeysHelp } from "../state/keys";
import { pointerUp } from "../state/duel";
import { sameView } from "../state/sameView";
import type { PageState } from "../state/types";
import { FramePicture } from "./Picture";
import { LoupePicture, zoomBoxPointer } from "./ZoomBox";

type Act = (transition: (s: PageState) => PageState) => void;

export const CompareGrid = memo(function CompareGrid({
  view,
  act,
  keysButton,
}: {
  view: CompareView;
  act: Act;
  keysButton: string;
}) {
  return (
    <section className="arena compare" tabIndex={-1} aria-label={view.title}>
      <button className="small keys-open" onClick={() => act(openKeysHelp)}>
        {keysButton}
      </button>
      <h2 className="arena-title">{view.title}</h2>
      <div className={`compare-grid panes-${view.panes.length}`}>
        {view.panes.map((p) => (
          <Pane key={p.pane} pane={p} zoomed={view.zoomed} act={act} />
        ))}
      </div>
      <div className="toolbar">
        <button className="primary" onClick={() => act(leaveCompare)}>
          {view.leave}
        </button>
      </div>
      <div className="hint" role="status">
        {view.hint}
      </div>
    </section>
  );
}, sameView);

function Pane({ pane: p, zoomed, act }: { pane: PaneView; zoomed: boolean; act: Act }) {
  const index = p.pane - 1;
  const loupe = p.loupe;
  const [aspect, setAspect] = useState<number | null>(null);
  const { onDown, onMove, onWheel } = zoomBoxPointer(loupe, zoomed, aspect, act);
  const sideways = p.picture.orientation >= 5;
  const cls = ["compare-pane"];
  if (p.mark) cls.push(p.mark === "keep" ? "kept" : "let-go");
  return (
    <figure className={cls.join(" ")}>
      <button
        type="button"
        className={
          loupe ? "zoom-box frame zoomed loupe" : zoomed ? "zoom-box frame zoomed" : "zoom-box frame"
        }
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={() => act(pointerUp)}
        onPointerCancel={() => act(pointerUp)}
        onWheel={onWheel}
        onAuxClick={(e) => e.preventDefault()}
        onClick={() => act((s) => (s.zoom.level === 1 && !s.loupe ? cyclePane(s, index) : s))}
      >
        {loupe ? (
          <LoupePicture loupe={loupe} alt={p.picture.alt} />
        ) : (
          <FramePicture
            picture={p.picture}
            transform={p.transform}
            onSize={(w, h) => setAspect(sideways ? h / w : w / h)}
          />
        )}
        <span className="pane-number" aria-hidden="true">
          {p.pane}
        </span>
        {p.markText && (
          <span className="pane-verdict" aria-hidden="true">
            {p.markText}
          </span>
        )}
      </button>
      <figcaption>
        <span className="file">{p.file}</span>
        {p.tags.map((t) => (
          <span key={t.text} className={t.star ? "tag star-tag" : "tag"} title={t.title}>
            {t.text}
          </span>
        ))}
        <span className="score">{p.score}</span>
        <button
          className="small"
          aria-pressed={p.mark === "keep"}
          aria-label={`${p.keep} · ${p.picture.alt}`}
          onClick={() => act((s) => setPane(s, index, p.mark === "keep" ? null : "keep"))}
        >
          {p.keep}
        </button>
        <button
          className="small"
          aria-pressed={p.mark === "out"}
          aria-label={`${p.out} · ${p.picture.alt}`}
          onClick={() => act((s) => setPane(s, index, p.mark === "out" ? null : "out"))}
        >
          {p.out}
        </button>
      </figcaption>
    </figure>
  );
}
