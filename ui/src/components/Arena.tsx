// The duel arena: the single view of a decided or one-photo group, or the duel of the current
// pair with its toolbar and hint line. Both zoom boxes share one zoom, so they pan together.
// It draws its view model only; scan progress that changes nothing here redraws nothing.
import { memo, type PointerEvent as ReactPointerEvent } from "react";
import type { ArenaViewModel, FigureView } from "../state/arenaView";
import {
  clickImage, confirmFirst, cycleZoom, keepAll, keepNone, pickSide, pointerDown, pointerMove,
  pointerUp, reDuel, undo,
} from "../state/duel";
import { sameView } from "../state/sameView";
import type { PageState } from "../state/types";
import { FitPicture, FramePicture } from "./Picture";

type Act = (transition: (s: PageState) => PageState) => void;

interface ArenaProps {
  view: ArenaViewModel;
  act: Act;
}

export const Arena = memo(function Arena({ view, act }: ArenaProps) {
  if (view.kind === "empty") {
    return (
      <section className="arena">
        <p className="arena-empty">{view.text}</p>
      </section>
    );
  }

  if (view.kind === "single") {
    return (
      <section className="arena">
        <div className="single">
          <div className="single-photo">
            {view.picture && (
              <FitPicture picture={view.picture} frameClassName="single-frame" maxWidth="100cqw" maxHeight="100cqh" />
            )}
          </div>
          <div className="single-state">
            <span>{view.text}</span>
            <button className="small" onClick={() => act(view.action.reDuel ? reDuel : confirmFirst)}>
              {view.action.label}
            </button>
            <button className="small" disabled={view.undo.disabled} onClick={() => act(undo)}>{view.undo.label}</button>
          </div>
        </div>
      </section>
    );
  }

  return (
    <section className="arena">
      <div className="duel">
        <DuelFigure figure={view.left} zoomed={view.zoomed} act={act} />
        <div className="vs">{view.versus}</div>
        <DuelFigure figure={view.right} zoomed={view.zoomed} act={act} />
      </div>
      <div className="toolbar">
        <button onClick={() => act((s) => pickSide(s, "left"))}>{view.toolbar.pickLeft}</button>
        <button onClick={() => act((s) => pickSide(s, "right"))}>{view.toolbar.pickRight}</button>
        <button onClick={() => act(keepAll)}>{view.toolbar.keepAll}</button>
        <button onClick={() => act(keepNone)}>{view.toolbar.keepNone}</button>
        <button onClick={() => act(cycleZoom)}>{view.toolbar.zoom}</button>
        <button disabled={view.undo.disabled} onClick={() => act(undo)}>{view.undo.label}</button>
      </div>
      <div className="hint">{view.hint}</div>
    </section>
  );
}, sameView);

interface FigureProps {
  figure: FigureView;
  zoomed: boolean;
  act: Act;
}

function DuelFigure({ figure, zoomed, act }: FigureProps) {
  const side = figure.side;
  const onDown = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (!zoomed) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    act((s) => pointerDown(s, e.clientX, e.clientY));
  };
  return (
    <figure className={side}>
      {/* A button named by its picture's alternative text: a click (or Enter) picks this side. */}
      <button
        type="button"
        className={zoomed ? "zoom-box frame zoomed" : "zoom-box frame"}
        onPointerDown={onDown}
        onPointerMove={(e) => act((s) => pointerMove(s, e.clientX, e.clientY))}
        onPointerUp={() => act(pointerUp)}
        onPointerCancel={() => act(pointerUp)}
        onClick={() => act((s) => clickImage(s, side))}
      >
        <FramePicture picture={figure.picture} transform={figure.transform} />
      </button>
      <figcaption>
        <span className="file">{figure.file}</span>
        {figure.tags.map((t) => (
          <span key={t.text} className={t.star ? "tag star-tag" : "tag"}>{t.text}</span>
        ))}
        <span className="score">{figure.score}</span>
        <button className="small pick-btn" onClick={() => act((s) => pickSide(s, side))}>{figure.pick}</button>
      </figcaption>
    </figure>
  );
}
