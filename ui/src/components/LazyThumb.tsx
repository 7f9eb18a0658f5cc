// A thumbnail that is fetched only once its row or cell comes near the visible part of its
// scrolling list. One observer serves every thumbnail of the page, so a list of thousands of
// rows costs one observer and no image requests for rows never scrolled to.
import { memo, useEffect, useRef, useState } from "react";
import { assetUrl } from "../bridge";

/** How far outside the visible area a thumbnail starts loading, so scrolling finds it ready. */
const LOOKAHEAD = "300px";

const waiting = new Map<Element, () => void>();
let observer: IntersectionObserver | null = null;

function watch(el: Element, onVisible: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    onVisible();
    return () => {};
  }
  observer ??= new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      const show = waiting.get(e.target);
      waiting.delete(e.target);
      observer?.unobserve(e.target);
      show?.();
    }
  }, { rootMargin: LOOKAHEAD });
  waiting.set(el, onVisible);
  observer.observe(el);
  return () => {
    waiting.delete(el);
    observer?.unobserve(el);
  };
}

interface Props {
  path: string;
  alt: string;
  className?: string;
  onClick?: () => void;
}

export const LazyThumb = memo(function LazyThumb({ path, alt, className, onClick }: Props) {
  const ref = useRef<HTMLImageElement>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (shown || !ref.current) return;
    return watch(ref.current, () => setShown(true));
  }, [shown]);
  return (
    <img
      ref={ref}
      className={className}
      src={shown ? assetUrl(path) : undefined}
      alt={alt}
      loading="lazy"
      decoding="async"
      draggable={false}
      onClick={onClick}
    />
  );
});
