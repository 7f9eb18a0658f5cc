// A thumbnail that is fetched only once its row or cell comes near the visible part of its
// scrolling list. The lists draw only the rows in or near view (useListWindow); the observer
// still matters: it starts a new row's fetch after the frame that drew the row, so a step that
// brings a screenful of new rows (a jump far down the group list) does not also pay for starting
// their loads (measured: 14 against 23 ms for that frame with 6,000 groups). One observer serves
// every thumbnail of the page. It fills its frame (class "frame" in the style sheet), turned upright.
import { memo, useEffect, useRef, useState } from "react";
import { assetUrl } from "../bridge";
import { uprightTransform } from "../state/orientation";
import type { PictureView } from "../state/pictureView";
import { sameView } from "../state/sameView";
import { pictureClass } from "./Picture";

/** How far outside the visible area a thumbnail starts loading, so scrolling finds it ready. */
const LOOKAHEAD = "300px";

const waiting = new Map<Element, () => void>();
let observer: IntersectionObserver | null = null;

function watch(el: Element, onVisible: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    onVisible();
    return () => {};
  }
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (!e.isIntersecting) continue;
        const show = waiting.get(e.target);
        waiting.delete(e.target);
        observer?.unobserve(e.target);
        show?.();
      }
    },
    { rootMargin: LOOKAHEAD },
  );
  waiting.set(el, onVisible);
  observer.observe(el);
  return () => {
    waiting.delete(el);
    observer?.unobserve(el);
  };
}

interface Props {
  picture: PictureView;
  className?: string;
}

/** Not clickable itself: a thumbnail that acts is wrapped in a button, which the keyboard reaches. */
export const LazyThumb = memo(function LazyThumb({ picture, className }: Props) {
  const ref = useRef<HTMLImageElement>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (shown || !ref.current) return;
    return watch(ref.current, () => setShown(true));
  }, [shown]);
  const turn = uprightTransform(picture.orientation);
  return (
    <img
      ref={ref}
      className={pictureClass(picture, className)}
      src={shown ? assetUrl(picture.path) : undefined}
      alt={picture.alt}
      loading="lazy"
      decoding="async"
      draggable={false}
      style={turn ? { transform: turn } : undefined}
    />
  );
}, sameView);
