// The review of the photos the scan set aside: a grid of lazily loaded thumbnails with their tag
// and "召回", and the lightbox that shows one photo's preview. Each cell redraws only when its
// photo changes, so recalling one photo out of hundreds touches one cell.
import { memo, useCallback } from "react";
import { assetUrl } from "../bridge";
import type { Controller } from "../controller";
import { closeLightbox, openLightbox, recall, recallFromLightbox, reviewList, reviewTag, showMain } from "../state/review";
import type { PageState, Photo } from "../state/types";
import { LazyThumb } from "./LazyThumb";

interface Props {
  state: PageState;
  controller: Controller;
}

function sameReview(a: Props, b: Props): boolean {
  return a.controller === b.controller && a.state.scan === b.state.scan && a.state.lightboxPhoto === b.state.lightboxPhoto;
}

export const ReviewScreen = memo(function ReviewScreen({ state, controller }: Props) {
  const photos = reviewList(state.scan);
  const act = controller.act;
  const open = useCallback((p: Photo) => act((s) => openLightbox(s, p)), [act]);
  const take = useCallback((p: Photo) => act((s) => recall(s, p)), [act]);
  const box = state.lightboxPhoto;
  return (
    <div className="rejected-view">
      <header>
        <button onClick={() => act(showMain)}>← 返回</button>
        <h2>复核被筛掉的照片（{photos.length}）</h2>
      </header>
      <div className="grid">
        {photos.length === 0
          ? <p className="grid-empty">没有被筛掉的，或都已召回 🎉</p>
          : photos.map((p) => <ReviewCell key={p.id} photo={p} onOpen={open} onRecall={take} />)}
      </div>
      {box && (
        <div className="lightbox" onClick={() => act(closeLightbox)}>
          <img src={assetUrl(box.preview_path)} alt={box.filename} draggable={false} />
          <div className="lightbox-info">
            {box.filename} · <span className="tag bad-tag">{reviewTag(box)}</span>
            <button
              className="small"
              onClick={(e) => {
                e.stopPropagation();
                act((s) => recallFromLightbox(s, box));
              }}
            >召回这张</button>
          </div>
        </div>
      )}
    </div>
  );
}, sameReview);

interface CellProps {
  photo: Photo;
  onOpen: (p: Photo) => void;
  onRecall: (p: Photo) => void;
}

const ReviewCell = memo(function ReviewCell({ photo, onOpen, onRecall }: CellProps) {
  return (
    <div className="cell">
      <div className="cell-photo">
        <LazyThumb path={photo.thumb_path} alt={photo.filename} onClick={() => onOpen(photo)} />
      </div>
      <div className="cell-info">
        <span className="tag bad-tag">{reviewTag(photo)}</span>
        <button className="small" onClick={() => onRecall(photo)}>召回</button>
      </div>
    </div>
  );
});
