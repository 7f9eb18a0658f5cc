// The review of the photos the scan set aside: a grid of lazily loaded thumbnails with their tag
// and "召回", the files the scan could not read below it, and the lightbox that shows one photo's
// preview. The grid draws only the rows in view (useListWindow): thousands of set-aside photos
// cost what a screenful does. Each cell redraws only when its own view changes, so recalling one
// photo touches the cells after it only. A cell's picture is the button that opens the lightbox.
// The keys move a focus ring over the cells (state/review.ts); the grid scrolls to it and the
// keyboard's focus goes with it; when the lightbox closes, the focus goes back to the cell under
// the ring: the picture that was shown, or, when its photo was recalled, the cell that took its
// place.
import { memo, useCallback, useEffect, useRef } from "react";
import type { Controller } from "../controller";
import {
  closeLightbox,
  openLightbox,
  recall,
  recallFromLightbox,
  reviewCells,
  showMain,
  type ReviewCellView,
  type ReviewGridView,
  type ReviewView,
} from "../state/review";
import { MARK } from "../marks";
import { sameView } from "../state/sameView";
import type { Photo } from "../state/types";
import { LazyThumb } from "./LazyThumb";
import { Lightbox } from "./Lightbox";
import { ListSpacer } from "./ListSpacer";
import { useListWindow } from "./useListWindow";
import { usePaintedMark } from "./usePaintedMark";

interface Props {
  view: ReviewView;
  controller: Controller;
}

export const ReviewScreen = memo(function ReviewScreen({ view, controller }: Props) {
  usePaintedMark(MARK.reviewPainted);
  const act = controller.act;
  const open = useCallback((p: Photo) => act((s) => openLightbox(s, p)), [act]);
  const take = useCallback((p: Photo) => act((s) => recall(s, p)), [act]);
  const ring = useRef<number | null>(null);
  ring.current = view.grid.focus;
  const returnFocus = useCallback(() => {
    const next =
      (ring.current === null ? null : cellButton(ring.current)) ??
      document.querySelector<HTMLElement>(".rejected-view header button");
    next?.focus();
  }, []);
  const box = view.lightbox;
  // While the lightbox shows, the screen behind it can be neither reached nor read.
  const behind = box !== null;
  return (
    <div className="rejected-view">
      <header inert={behind}>
        <button onClick={() => act(showMain)}>{view.back}</button>
        <h2>{view.heading}</h2>
        {view.pending !== null && <p className="review-pending">{view.pending}</p>}
      </header>
      <ReviewBody
        grid={view.grid}
        empty={view.empty}
        unreadable={view.unreadable}
        inert={behind}
        onOpen={open}
        onRecall={take}
      />
      {box && (
        <Lightbox
          view={box}
          onClose={() => act(closeLightbox)}
          onRecall={(p) => act((s) => recallFromLightbox(s, p))}
          onClosed={returnFocus}
        />
      )}
    </div>
  );
}, sameView);

/** The drawn button that opens the lightbox on photo `index` of the review list. */
function cellButton(index: number): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.cell[data-index="${index}"] .cell-photo`);
}

/** Room kept around the focused cell as the grid follows it: its ring is drawn outside the cell
 *  (outline 3 px, offset 2 px in the style sheet). */
const FOCUS_RING_ROOM = 6;

interface BodyProps {
  grid: ReviewGridView;
  empty: string | null;
  unreadable: ReviewView["unreadable"];
  inert: boolean;
  onOpen: (p: Photo) => void;
  onRecall: (p: Photo) => void;
}

/** The scrolled part of the screen: the grid, drawn row by row as it comes into view, then the
 *  files the scan could not read. The scrolled element and the grid are this component's own, so
 *  they are in place when the windowing measures them. */
const ReviewBody = memo(function ReviewBody({ grid, empty, unreadable, inert, onOpen, onRecall }: BodyProps) {
  const body = useRef<HTMLDivElement>(null);
  const cellsBox = useRef<HTMLDivElement>(null);
  // The grid follows the focus ring (the keys, and the lightbox's ←/→ behind it).
  const count = empty === null ? grid.photos.length : 0;
  const { window: shown, gap } = useListWindow(body, cellsBox, count, grid.focus, FOCUS_RING_ROOM);
  return (
    <div className="review-body" inert={inert} ref={body}>
      <div className="grid" ref={cellsBox}>
        {empty !== null ? (
          <p className="grid-empty">{empty}</p>
        ) : (
          <>
            <ListSpacer height={shown.before} gap={gap} />
            {reviewCells(grid, shown.first, shown.end).map((c) => (
              <ReviewCell key={c.photo.id} cell={c} onOpen={onOpen} onRecall={onRecall} />
            ))}
            <ListSpacer height={shown.after} gap={gap} />
          </>
        )}
      </div>
      {unreadable && (
        <section className="unreadable">
          <h3>{unreadable.heading}</h3>
          <p className="unreadable-note">{unreadable.note}</p>
          <ul>
            {unreadable.files.map((f) => (
              <li key={f.key}>
                <span className="file">{f.name}</span>
                <span className="reason">{f.reason}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}, sameView);

interface CellProps {
  cell: ReviewCellView;
  onOpen: (p: Photo) => void;
  onRecall: (p: Photo) => void;
}

const ReviewCell = memo(function ReviewCell({ cell, onOpen, onRecall }: CellProps) {
  const picture = useRef<HTMLButtonElement>(null);
  // The keyboard's focus follows the ring (it stays in the lightbox while one shows: the grid is
  // inert); the grid has scrolled the cell into view.
  useEffect(() => {
    if (cell.focused) picture.current?.focus({ preventScroll: true });
  }, [cell.focused]);
  return (
    <div className={cell.focused ? "cell focused" : "cell"} data-index={cell.index}>
      <button
        ref={picture}
        type="button"
        className="cell-photo frame"
        aria-haspopup="dialog"
        onClick={() => onOpen(cell.photo)}
      >
        <LazyThumb picture={cell.thumb} />
      </button>
      <div className="cell-info">
        <span className="cell-file" title={cell.file}>
          {cell.file}
        </span>
        <span className="tag bad-tag">{cell.tag}</span>
        <button className="small" disabled={cell.locked} onClick={() => onRecall(cell.photo)}>
          {cell.recall}
        </button>
      </div>
    </div>
  );
}, sameView);
