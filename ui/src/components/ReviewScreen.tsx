// The review of the photos the scan set aside: a grid of lazily loaded thumbnails with their tag
// and "召回", the files the scan could not read below it, and the lightbox that shows one photo's
// preview. Each cell redraws only when its own view changes, so recalling one photo out of
// hundreds touches one cell. A cell's picture is the button that opens the lightbox; when the
// lightbox closes, the focus goes back to that button, or, when its photo was recalled, to the
// cell that took its place.
import { memo, useCallback, useRef } from "react";
import type { Controller } from "../controller";
import { closeLightbox, openLightbox, recall, recallFromLightbox, showMain, type ReviewCellView, type ReviewView } from "../state/review";
import { sameView } from "../state/sameView";
import type { Photo } from "../state/types";
import { LazyThumb } from "./LazyThumb";
import { Lightbox } from "./Lightbox";

interface Props {
  view: ReviewView;
  controller: Controller;
}

export const ReviewScreen = memo(function ReviewScreen({ view, controller }: Props) {
  const act = controller.act;
  const opener = useRef<{ button: HTMLElement; index: number } | null>(null);
  const open = useCallback((p: Photo, button: HTMLElement) => {
    opener.current = { button, index: cellButtons().indexOf(button) };
    act((s) => openLightbox(s, p));
  }, [act]);
  const take = useCallback((p: Photo) => act((s) => recall(s, p)), [act]);
  const returnFocus = useCallback(() => {
    const was = opener.current;
    opener.current = null;
    if (!was) return;
    if (was.button.isConnected) {
      was.button.focus();
      return;
    }
    const cells = cellButtons();
    const next = cells[Math.min(was.index, cells.length - 1)] ?? document.querySelector<HTMLElement>(".rejected-view header button");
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
      </header>
      <div className="review-body" inert={behind}>
        <div className="grid">
          {view.empty !== null
            ? <p className="grid-empty">{view.empty}</p>
            : view.cells.map((c) => <ReviewCell key={c.photo.id} cell={c} onOpen={open} onRecall={take} />)}
        </div>
        {view.unreadable && (
          <section className="unreadable">
            <h3>{view.unreadable.heading}</h3>
            <p className="unreadable-note">{view.unreadable.note}</p>
            <ul>
              {view.unreadable.files.map((f) => (
                <li key={f.key}>
                  <span className="file">{f.name}</span>
                  <span className="reason">{f.reason}</span>
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
      {box && (
        <Lightbox
          key={box.photo.id}
          view={box}
          onClose={() => act(closeLightbox)}
          onRecall={(p) => act((s) => recallFromLightbox(s, p))}
          onClosed={returnFocus}
        />
      )}
    </div>
  );
}, sameView);

/** The buttons that open the lightbox, in grid order. */
function cellButtons(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>(".cell-photo")];
}

interface CellProps {
  cell: ReviewCellView;
  onOpen: (p: Photo, button: HTMLElement) => void;
  onRecall: (p: Photo) => void;
}

const ReviewCell = memo(function ReviewCell({ cell, onOpen, onRecall }: CellProps) {
  return (
    <div className="cell">
      <button type="button" className="cell-photo frame" aria-haspopup="dialog" onClick={(e) => onOpen(cell.photo, e.currentTarget)}>
        <LazyThumb picture={cell.thumb} />
      </button>
      <div className="cell-info">
        <span className="tag bad-tag">{cell.tag}</span>
        <button className="small" onClick={() => onRecall(cell.photo)}>{cell.recall}</button>
      </div>
    </div>
  );
}, sameView);
