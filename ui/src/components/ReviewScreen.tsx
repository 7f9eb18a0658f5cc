// The review of the photos the scan set aside: a grid of lazily loaded thumbnails with their tag
// and "召回", the files the scan could not read below it, and the lightbox that shows one photo's
// preview. Each cell redraws only when its own view changes, so recalling one photo out of
// hundreds touches one cell.
import { memo, useCallback } from "react";
import type { Controller } from "../controller";
import { closeLightbox, openLightbox, recall, recallFromLightbox, showMain, type ReviewCellView, type ReviewView } from "../state/review";
import { sameView } from "../state/sameView";
import type { Photo } from "../state/types";
import { LazyThumb } from "./LazyThumb";
import { FitPicture } from "./Picture";

interface Props {
  view: ReviewView;
  controller: Controller;
}

export const ReviewScreen = memo(function ReviewScreen({ view, controller }: Props) {
  const act = controller.act;
  const open = useCallback((p: Photo) => act((s) => openLightbox(s, p)), [act]);
  const take = useCallback((p: Photo) => act((s) => recall(s, p)), [act]);
  const box = view.lightbox;
  return (
    <div className="rejected-view">
      <header>
        <button onClick={() => act(showMain)}>{view.back}</button>
        <h2>{view.heading}</h2>
      </header>
      <div className="review-body">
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
        <div className="lightbox" onClick={() => act(closeLightbox)}>
          <FitPicture picture={box.picture} frameClassName="lightbox-frame" maxWidth="92vw" maxHeight="84vh" />
          <div className="lightbox-info">
            {box.file}{box.separator}<span className="tag bad-tag">{box.tag}</span>
            <button
              className="small"
              onClick={(e) => {
                e.stopPropagation();
                act((s) => recallFromLightbox(s, box.photo));
              }}
            >{box.recall}</button>
          </div>
        </div>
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
  return (
    <div className="cell">
      <div className="cell-photo frame">
        <LazyThumb picture={cell.thumb} onClick={() => onOpen(cell.photo)} />
      </div>
      <div className="cell-info">
        <span className="tag bad-tag">{cell.tag}</span>
        <button className="small" onClick={() => onRecall(cell.photo)}>{cell.recall}</button>
      </div>
    </div>
  );
}, sameView);
