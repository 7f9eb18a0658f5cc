// The duel arena: the single view of a decided or one-photo group, or the duel of the current
// pair with its toolbar and hint line. Both zoom boxes share one zoom, so they pan together.
// It draws its view model only; scan progress that changes nothing here redraws nothing.
// Clicks that decide go through `click`, which ignores them for a moment after the pair changed.
import { memo, useRef, useState } from "react";
import { MARK } from "../marks";
import type { ArenaScreen, FigureView } from "../state/arenaView";
import { openKeysHelp } from "../state/keys";
import type { InfoLine } from "../state/photoInfo";
import {
  clickImage,
  confirmFirst,
  cycleZoom,
  keepAll,
  keepNone,
  pickSide,
  pointerUp,
  reDuel,
  undo,
} from "../state/duel";
import { sameView } from "../state/sameView";
import type { PageState } from "../state/types";
import { Filmstrip } from "./Filmstrip";
import { FitPicture, FramePicture } from "./Picture";
import { LoupePicture, zoomBoxPointer } from "./ZoomBox";
import { usePicturesPaintedMark } from "./usePaintedMark";

// The hidden text that says why keep-all is suggested; the button names it as its description.
const KEEP_ALL_SUGGESTED_ID = "keep-all-suggested";

type Act = (transition: (s: PageState) => PageState) => void;
/** A click that decides, with its count within a double-click. */
type Click = (transition: (s: PageState) => PageState, detail?: number) => void;

interface ArenaProps {
  view: ArenaScreen;
  act: Act;
  /** For clicks that decide. */
  click: Click;
}

/** The line of faces under the shooting information; `id` lets the picture's button name it as
 *  its description, so a screen reader hears it with the picture. */
function FacesLine({ text, id }: { text: string; id?: string }) {
  return (
    <div className="faces-line" id={id}>
      {text || "\u00a0"}
    </div>
  );
}

/** The group's title over the arena (an exposure bracket's), in the stage's corner. */
function Title({ text }: { text: string | null }) {
  if (text === null) return null;
  return <h2 className="arena-title">{text}</h2>;
}

/** The shooting information under a file name; empty (but holding its line) until it arrives. */
function Info({ info }: { info: InfoLine }) {
  return (
    <div className="info-line" title={info.title || undefined}>
      {info.text || "\u00a0"}
    </div>
  );
}

export const Arena = memo(function Arena({ view, act, click }: ArenaProps) {
  const duel = useRef<HTMLDivElement>(null);
  const pair = view.kind === "duel" ? `${view.left.picture.path}|${view.right.picture.path}` : "";
  usePicturesPaintedMark(duel, MARK.duelPainted, pair);
  const keys = (
    <button className="small keys-open" onClick={() => act(openKeysHelp)}>
      {view.keysButton}
    </button>
  );
  // Said after a key that could not act (F while the scan runs); role status has it read out.
  const notice = view.notice !== null && (
    <span className="notice" role="status">
      {view.notice}
    </span>
  );
  if (view.kind === "empty") {
    return (
      <section className="arena" tabIndex={-1}>
        {keys}
        <p className="arena-empty">{view.text}</p>
        {notice && <div className="hint">{notice}</div>}
      </section>
    );
  }

  // With a filmstrip the photos give up the strip's height.
  const arenaClass = view.strip ? "arena with-strip" : "arena";
  if (view.kind === "single") {
    return (
      <section className={arenaClass} tabIndex={-1}>
        {keys}
        <Title text={view.title} />
        <div className="single">
          <div className={view.dimmed ? "single-photo dimmed" : "single-photo"}>
            {view.picture && (
              <FitPicture
                picture={view.picture}
                frameClassName="single-frame"
                maxWidth="100cqw"
                maxHeight="100cqh"
              />
            )}
          </div>
          <div className="single-caption">
            <span className="file">{view.file}</span>
            {view.exposure !== null && <span className="ev">{view.exposure}</span>}
            {view.counter !== null && <span className="counter">{view.counter}</span>}
            {view.tags.map((t) => (
              <span key={t.text} className={t.star ? "tag star-tag" : "tag"} title={t.title}>
                {t.text}
              </span>
            ))}
            <span className="score">{view.score}</span>
          </div>
          <Info info={view.info} />
          {view.faces !== "" && <FacesLine text={view.faces} />}
          <div className="single-state">
            <span>{view.text}</span>
            <button
              className="small"
              disabled={view.action.disabled}
              onClick={(e) => click(view.action.reDuel ? reDuel : confirmFirst, e.detail)}
            >
              {view.action.label}
            </button>
            <button className="small" disabled={view.undo.disabled} onClick={() => act(undo)}>
              {view.undo.label}
            </button>
          </div>
        </div>
        {view.strip && <Filmstrip view={view.strip} act={act} click={click} />}
        {(notice || view.prompt) && (
          <div className={view.prompt && !notice ? "hint prompt" : "hint"}>{notice || view.prompt}</div>
        )}
      </section>
    );
  }

  const suggested = view.toolbar.keepAllSuggested;
  return (
    <section className={arenaClass} tabIndex={-1}>
      {keys}
      <Title text={view.title} />
      <div className="duel" ref={duel}>
        <DuelFigure figure={view.left} zoomed={view.zoomed} locked={view.locked} act={act} click={click} />
        <div className="vs">{view.versus}</div>
        <DuelFigure figure={view.right} zoomed={view.zoomed} locked={view.locked} act={act} click={click} />
      </div>
      {view.compare !== null && <div className="sharp-compare">{view.compare || "\u00a0"}</div>}
      {view.strip && <Filmstrip view={view.strip} act={act} click={click} />}
      <div className="toolbar">
        <button disabled={view.locked} onClick={(e) => click((s) => pickSide(s, "left"), e.detail)}>
          {view.toolbar.pickLeft}
        </button>
        <button disabled={view.locked} onClick={(e) => click((s) => pickSide(s, "right"), e.detail)}>
          {view.toolbar.pickRight}
        </button>
        <button
          className={suggested !== null ? "primary" : undefined}
          disabled={view.locked}
          title={suggested ?? undefined}
          aria-describedby={suggested !== null ? KEEP_ALL_SUGGESTED_ID : undefined}
          onClick={(e) => click(keepAll, e.detail)}
        >
          {view.toolbar.keepAll}
        </button>
        <button disabled={view.locked} onClick={(e) => click(keepNone, e.detail)}>
          {view.toolbar.keepNone}
        </button>
        <button onClick={() => act(cycleZoom)}>{view.toolbar.zoom}</button>
        <button disabled={view.undo.disabled} onClick={() => act(undo)}>
          {view.undo.label}
        </button>
      </div>
      {suggested !== null && (
        <span id={KEEP_ALL_SUGGESTED_ID} hidden>
          {suggested}
        </span>
      )}
      <div className={view.prompt && !notice ? "hint prompt" : "hint"}>
        {notice || view.prompt || view.hint}
      </div>
    </section>
  );
}, sameView);

interface FigureProps {
  figure: FigureView;
  zoomed: boolean;
  locked: boolean;
  act: Act;
  click: Click;
}

function DuelFigure({ figure, zoomed, locked, act, click }: FigureProps) {
  const side = figure.side;
  const loupe = figure.loupe;
  // The stored size of the preview, for the upright shape the map and a middle click need.
  const [stored, setStored] = useState<{ path: string; width: number; height: number } | null>(null);
  const size = stored && stored.path === figure.picture.path ? stored : null;
  const sideways = figure.picture.orientation >= 5;
  const aspect = size ? (sideways ? size.height / size.width : size.width / size.height) : null;
  const { onDown, onMove, onWheel } = zoomBoxPointer(loupe, zoomed, aspect, act);
  const facesId = `faces-${side}`;
  const boxes = figure.faceBoxes;
  return (
    <figure className={side}>
      {/* A button named by its picture's alternative text: a click (or Enter) picks this side. */}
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
        aria-describedby={figure.faces ? facesId : undefined}
        onClick={(e) => click((s) => clickImage(s, side), e.detail)}
      >
        {loupe ? (
          <LoupePicture loupe={loupe} alt={figure.picture.alt} />
        ) : (
          <FramePicture
            picture={figure.picture}
            transform={figure.transform}
            onSize={(width, height) => setStored({ path: figure.picture.path, width, height })}
          />
        )}
        {figure.map && !loupe && aspect !== null && (
          <div
            className="sharp-map"
            style={{
              aspectRatio: `${aspect}`,
              width: `min(100cqw, 100cqh * ${aspect})`,
              transform: figure.overlayTransform,
            }}
            aria-hidden="true"
          >
            {figure.map.shades.map((shade, i) => (
              <span
                key={i}
                className={i === figure.map!.sharpest ? "tile sharpest" : "tile"}
                style={{ backgroundColor: `rgba(0, 0, 0, ${(0.6 * (1 - shade)).toFixed(3)})` }}
              />
            ))}
          </div>
        )}
        {boxes && !loupe && (
          <div
            className="face-boxes"
            style={{
              aspectRatio: `${boxes.aspect}`,
              width: `min(100cqw, 100cqh * ${boxes.aspect})`,
              transform: figure.overlayTransform,
              ["--zoom" as string]: boxes.level,
            }}
            aria-hidden="true"
          >
            {boxes.boxes.map((b, i) => (
              <span
                key={i}
                className={b.warn ? "face-box warn" : "face-box"}
                style={{ left: `${b.left}%`, top: `${b.top}%`, width: `${b.width}%`, height: `${b.height}%` }}
              >
                {b.label !== null && <span className="face-label">{b.label}</span>}
              </span>
            ))}
          </div>
        )}
      </button>
      <figcaption>
        <span className="file">{figure.file}</span>
        {figure.exposure !== null && <span className="ev">{figure.exposure}</span>}
        {figure.tags.map((t) => (
          <span key={t.text} className={t.star ? "tag star-tag" : "tag"} title={t.title}>
            {t.text}
          </span>
        ))}
        <span className="score">{figure.score}</span>
        <button
          className="small pick-btn"
          disabled={locked}
          onClick={(e) => click((s) => pickSide(s, side), e.detail)}
        >
          {figure.pick}
        </button>
        <Info info={figure.info} />
        {figure.faces !== null && <FacesLine text={figure.faces} id={facesId} />}
      </figcaption>
    </figure>
  );
}
