// The filmstrip under the duel: every frame of the group in shooting order, each marked with what
// it is now. It draws only the frames in its scrolled view (and a few either side), with padding
// standing in for the rest, so a group of 200 frames costs what a group of ten does; it scrolls
// the least needed to keep the current frame in view. A click brings a frame in as the
// challenger; with Shift or Control it marks the frame for the compare grid.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { challengeWith, keepBoth, openCompare, toggleMark } from "../state/burst";
import { MARKED, type StripFrameView, type StripView } from "../state/burstView";
import { listWindow, scrollToShow, type ListLayout } from "../state/listWindow";
import { sameView } from "../state/sameView";
import type { PageState } from "../state/types";
import { LazyThumb } from "./LazyThumb";

type Act = (transition: (s: PageState) => PageState) => void;
/** For clicks that decide (keep both can end the duel). */
type Click = (transition: (s: PageState) => PageState, detail?: number) => void;

const ACTION_ID = "filmstrip-action";
/** Frames drawn beyond each edge of the view. */
const OVERSCAN = 4;
/** Room kept around the current frame when scrolling to it (its outline is drawn outside it). */
const FOLLOW_MARGIN = 6;

interface Measures {
  left: number;
  width: number;
  item: number;
  gap: number;
  padding: number;
}

export const Filmstrip = memo(function Filmstrip({
  view,
  act,
  click,
}: {
  view: StripView;
  act: Act;
  click: Click;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const track = useRef<HTMLDivElement>(null);
  const [m, setM] = useState<Measures>({ left: 0, width: 0, item: 0, gap: 0, padding: 0 });
  const measure = useCallback(() => {
    const s = scroller.current;
    const t = track.current;
    if (!s || !t) return;
    const frame = t.querySelector<HTMLElement>(".filmstrip-frame");
    const style = getComputedStyle(t);
    const next: Measures = {
      left: s.scrollLeft,
      width: s.clientWidth,
      item: frame ? frame.getBoundingClientRect().width : 0,
      gap: parseFloat(style.columnGap) || 0,
      padding: parseFloat(style.paddingLeft) || 0,
    };
    setM((was) =>
      was.left === next.left &&
      was.width === next.width &&
      was.item === next.item &&
      was.gap === next.gap &&
      was.padding === next.padding
        ? was
        : next,
    );
  }, []);
  useLayoutEffect(() => {
    const s = scroller.current;
    if (!s) return;
    const onScroll = () => setM((was) => (was.left === s.scrollLeft ? was : { ...was, left: s.scrollLeft }));
    s.addEventListener("scroll", onScroll, { passive: true });
    // The observer's first call, made once the strip is laid out, gives the first measures: read
    // there, they cost no layout of their own (read at mounting, they laid out the whole page
    // once more each time the strip came back, as on leaving the compare grid).
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    resized?.observe(s);
    return () => {
      s.removeEventListener("scroll", onScroll);
      resized?.disconnect();
    };
  }, [measure]);

  const count = view.frames.length;
  const layout: ListLayout = useMemo(
    () => ({ count, columns: 1, stride: m.item > 0 ? m.item + m.gap : 0, offset: m.padding }),
    [count, m.item, m.gap, m.padding],
  );
  // The current frame comes into view whenever it changes (or once the frames are measured). The
  // scroll position and width come from what the scroll events and the resize observer told, not
  // from the element: reading them there would lay the page out once more at every step.
  const current = view.current;
  const latest = useRef(m);
  latest.current = m;
  useLayoutEffect(() => {
    const s = scroller.current;
    if (!s || layout.stride === 0) return;
    const seen = latest.current;
    const target = scrollToShow(
      current,
      layout,
      { top: seen.left, height: seen.width },
      seen.item,
      FOLLOW_MARGIN,
    );
    if (target !== null) {
      s.scrollLeft = target;
      setM((was) => ({ ...was, left: target }));
    }
  }, [current, layout]);

  const shown = listWindow(layout, { top: m.left, height: m.width }, OVERSCAN);
  const before = shown.first > 0 ? shown.before - m.gap : 0;
  const after = shown.end < count ? shown.after - m.gap : 0;
  return (
    <div className="filmstrip-bar">
      <div className="filmstrip" ref={scroller} role="group" aria-label={view.label}>
        <div className="filmstrip-track" ref={track}>
          {before > 0 && <div className="filmstrip-spacer" aria-hidden="true" style={{ width: before }} />}
          {view.frames.slice(shown.first, shown.end).map((f) => (
            <Frame key={f.id} frame={f} act={act} />
          ))}
          {after > 0 && <div className="filmstrip-spacer" aria-hidden="true" style={{ width: after }} />}
        </div>
      </div>
      <span id={ACTION_ID} hidden>
        {view.action}
      </span>
      {view.buttons && (
        <div className="filmstrip-buttons">
          <button className="small" onClick={(e) => click(keepBoth, e.detail)}>
            {view.buttons.keepBoth}
          </button>
          <button className="small" onClick={() => act(openCompare)}>
            {view.buttons.compare}
          </button>
        </div>
      )}
    </div>
  );
}, sameView);

const Frame = memo(function Frame({ frame: f, act }: { frame: StripFrameView; act: Act }) {
  const classes = ["filmstrip-frame", f.role];
  if (f.marked) classes.push("marked");
  if (f.pinned) classes.push("pinned");
  if (f.stars) classes.push("protected");
  if (f.faces) classes.push("faces-warn");
  const index = f.index;
  return (
    <button
      type="button"
      className={classes.join(" ")}
      aria-label={f.name}
      aria-current={f.role === "challenger" ? "true" : undefined}
      aria-disabled={f.active ? undefined : "true"}
      aria-describedby={f.active ? ACTION_ID : undefined}
      onClick={(e) => {
        if (index === null) return;
        if (e.shiftKey || e.ctrlKey || e.metaKey) act((s) => toggleMark(s, index));
        else if (f.active) act((s) => challengeWith(s, index));
      }}
    >
      <span className="filmstrip-thumb frame" aria-hidden="true">
        <LazyThumb picture={f.thumb} />
      </span>
      {/* The spaces keep the visible words apart when they are read as the frame's text. */}
      {f.badge && <span className="film-badge">{f.badge}</span>}{" "}
      <span className="film-foot">
        <span className="film-score">{f.score}</span>
        {f.stars && (
          <>
            {" "}
            <span className="film-stars">{f.stars}</span>
          </>
        )}
        {f.faces && (
          <>
            {" "}
            <span className="film-faces">{f.faces}</span>
          </>
        )}
        {f.marked && (
          <>
            {" "}
            <span className="film-marked">{MARKED}</span>
          </>
        )}
      </span>
    </button>
  );
}, sameView);
