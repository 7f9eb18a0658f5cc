// Pictures shown upright (see state/orientation.ts). Two ways to place one:
// - `FramePicture` fills a frame whose size the layout fixes (class "frame": the duel's zoom boxes,
//   the scanning strip); a sideways picture is laid out with width and height swapped, then turned.
// - `FitPicture` is shown at its own size, at most the room given (the scanning screen's current
//   photo, the single view, the lightbox). An upright picture is a plain image as ever; a sideways
//   one needs its stored size for a frame of the upright shape, so it is measured once it loads.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { assetUrl } from "../bridge";
import { isSideways, sidewaysFit, uprightTransform } from "../state/orientation";
import type { PictureView } from "../state/pictureView";

/** The class names of a picture: its own, and "sideways" when it is laid out turned. */
export function pictureClass(picture: PictureView, className?: string): string | undefined {
  const names = [className, isSideways(picture.orientation) ? "sideways" : undefined].filter(Boolean);
  return names.length > 0 ? names.join(" ") : undefined;
}

interface FrameProps {
  picture: PictureView;
  className?: string;
  /** Replaces the plain turn, e.g. by one with pan and zoom. */
  transform?: string;
  /** Called with the stored size once the picture has loaded. */
  onSize?: (width: number, height: number) => void;
}

export function FramePicture({ picture, className, transform, onSize }: FrameProps) {
  const turn = transform ?? uprightTransform(picture.orientation);
  return (
    <img
      className={pictureClass(picture, className)}
      src={assetUrl(picture.path)}
      alt={picture.alt}
      draggable={false}
      style={turn ? { transform: turn } : undefined}
      onLoad={onSize ? (e) => onSize(e.currentTarget.naturalWidth, e.currentTarget.naturalHeight) : undefined}
    />
  );
}

interface FitProps {
  picture: PictureView;
  className?: string;
  /** The class of the frame around a sideways picture, which carries the picture's corners and shadow. */
  frameClassName: string;
  /** The room, as CSS lengths. */
  maxWidth: string;
  maxHeight: string;
}

export function FitPicture({ picture, className, frameClassName, maxWidth, maxHeight }: FitProps) {
  const src = assetUrl(picture.path);
  const sideways = isSideways(picture.orientation);
  const turn = uprightTransform(picture.orientation);
  const ref = useRef<HTMLImageElement>(null);
  const [stored, setStored] = useState<{ src: string; width: number; height: number } | null>(null);
  const measure = useCallback(() => {
    const img = ref.current;
    if (!img || img.naturalWidth === 0) return;
    const width = img.naturalWidth;
    const height = img.naturalHeight;
    setStored((was) =>
      was && was.src === src && was.width === width && was.height === height ? was : { src, width, height },
    );
  }, [src]);
  // A picture already in the cache may have loaded before the listener saw it.
  useLayoutEffect(() => {
    if (sideways) measure();
  }, [sideways, measure]);

  if (!sideways) {
    return (
      <img
        className={className}
        src={src}
        alt={picture.alt}
        draggable={false}
        style={turn ? { transform: turn } : undefined}
      />
    );
  }
  const size = stored && stored.src === src ? stored : null;
  const fit = size && sidewaysFit(size.width, size.height, maxWidth, maxHeight);
  return (
    <span className={`fit-frame ${frameClassName}`} style={fit ? fit.frame : { width: 0, height: 0 }}>
      <img
        ref={ref}
        className={pictureClass(picture, className)}
        src={src}
        alt={picture.alt}
        draggable={false}
        onLoad={measure}
        style={{ ...fit?.picture, transform: `translate(-50%, -50%) ${turn}` }}
      />
    </span>
  );
}
