// The duel arena: the single view of a decided or one-photo group, or the duel of the current
// pair with its toolbar and hint line. Both zoom boxes share one zoom, so they pan together.
import { memo, type PointerEvent as ReactPointerEvent } from "react";
import { assetUrl } from "../bridge";
import { arenaView, canUndo, zoomLabel } from "../state/arenaView";
import {
  clickImage, confirmFirst, cycleZoom, keepAll, keepNone, pickSide, pointerDown, pointerMove,
  pointerUp, reDuel, undo, type Side,
} from "../state/duel";
import { captionTags, roundScore } from "../state/labels";
import type { PageState, Photo } from "../state/types";

type Act = (transition: (s: PageState) => PageState) => void;

interface ArenaProps {
  state: PageState;
  act: Act;
}

/** Scan progress keeps arriving while the user duels; the arena redraws only for what it shows. */
function sameArena(a: ArenaProps, b: ArenaProps): boolean {
  const x = a.state;
  const y = b.state;
  return a.act === b.act && x.scan === y.scan && x.recalled === y.recalled && x.activeGroup === y.activeGroup &&
    x.winners === y.winners && x.duel === y.duel && x.zoom === y.zoom && x.drag === y.drag &&
    (x.undoStack.length > 0) === (y.undoStack.length > 0);
}

export const Arena = memo(ArenaView, sameArena);

function ArenaView({ state, act }: ArenaProps) {
  const view = arenaView(state);
  const undoDisabled = !canUndo(state);

  if (view.kind === "empty") {
    return (
      <section className="arena">
        <p className="arena-empty">没有需要对决的组</p>
      </section>
    );
  }

  if (view.kind === "single") {
    return (
      <section className="arena">
        <div className="single">
          <div className="single-photo">
            {view.photo && (
              <img src={assetUrl(view.photo.preview_path)} alt={view.photo.filename} draggable={false} />
            )}
          </div>
          <div className="single-state">
            <span>{view.text}</span>
            {view.decided ? (
              <button className="small" onClick={() => act(reDuel)}>重新 PK</button>
            ) : (
              <button className="small" onClick={() => act(confirmFirst)}>确认入选</button>
            )}
            <button className="small" disabled={undoDisabled} onClick={() => act(undo)}>↶ 撤销 (U)</button>
          </div>
        </div>
      </section>
    );
  }

  return (
    <section className="arena">
      <div className="duel">
        <DuelFigure side="left" photo={view.left} state={state} act={act} />
        <div className="vs">VS</div>
        <DuelFigure side="right" photo={view.right} state={state} act={act} />
      </div>
      <div className="toolbar">
        <button onClick={() => act((s) => pickSide(s, "left"))}>← 选左边</button>
        <button onClick={() => act((s) => pickSide(s, "right"))}>选右边 →</button>
        <button onClick={() => act(keepAll)}>全要 (A)</button>
        <button onClick={() => act(keepNone)}>全不要 (X)</button>
        <button onClick={() => act(cycleZoom)}>{zoomLabel(state.zoom.level)}</button>
        <button disabled={undoDisabled} onClick={() => act(undo)}>↶ 撤销 (U)</button>
      </div>
      <div className="hint">{view.hint}</div>
    </section>
  );
}

interface FigureProps {
  side: Side;
  photo: Photo;
  state: PageState;
  act: Act;
}

function DuelFigure({ side, photo, state, act }: FigureProps) {
  const { level, tx, ty } = state.zoom;
  const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (level === 1) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    act((s) => pointerDown(s, e.clientX, e.clientY));
  };
  const onMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (state.drag) act((s) => pointerMove(s, e.clientX, e.clientY));
  };
  return (
    <figure className={side}>
      <div
        className={level > 1 ? "zoom-box zoomed" : "zoom-box"}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={() => act(pointerUp)}
        onPointerCancel={() => act(pointerUp)}
        onClick={() => act((s) => clickImage(s, side))}
      >
        <img
          src={assetUrl(photo.preview_path)}
          alt={photo.filename}
          draggable={false}
          style={{ transform: `translate(${tx}px, ${ty}px) scale(${level})` }}
        />
      </div>
      <figcaption>
        <span className="file">{side === "left" ? `← ${photo.filename}` : `${photo.filename} →`}</span>
        {captionTags(photo).map((t) => (
          <span key={t.text} className={t.star ? "tag star-tag" : "tag"}>{t.text}</span>
        ))}
        <span className="score">评分 {roundScore(photo.quality.score)}</span>
        <button className="small pick-btn" onClick={() => act((s) => pickSide(s, side))}>选这张</button>
      </figcaption>
    </figure>
  );
}
