// What a zoom box does with the pointer, and the loupe's picture inside it: shared by the duel's
// two sides and the compare grid's panes, which all show one zoom, one pan and one loupe.
//
// The middle button opens the loupe at the point under the pointer on every box, or closes it; a
// press drags the loupe's region, or the picture when it is zoomed; the wheel zooms at the
// pointer (not under the loupe, which is always 100 %).
import type { PointerEvent as ReactPointerEvent, WheelEvent as ReactWheelEvent } from "react";
import { assetUrl } from "../bridge";
import { pointerDown, pointerMove } from "../state/duel";
import { loupePointerMove, pointerPoint, toggleLoupe, wheelZoom, type LoupeRegion } from "../state/loupe";
import type { PageState } from "../state/types";

type Act = (transition: (s: PageState) => PageState) => void;

/** The pointer's offset from the box's centre, and the box. */
function fromCentre(e: { clientX: number; clientY: number; currentTarget: Element }) {
  const box = e.currentTarget.getBoundingClientRect();
  return { px: e.clientX - (box.left + box.width / 2), py: e.clientY - (box.top + box.height / 2), box };
}

/** The box's pointer handlers. `aspect` is the upright picture's width / height (null while its
 *  size is unknown: a 3:2 frame is assumed). */
export function zoomBoxPointer(
  loupe: LoupeRegion | null,
  zoomed: boolean,
  aspect: number | null,
  act: Act,
): {
  onDown: (e: ReactPointerEvent<HTMLButtonElement>) => void;
  onMove: (e: ReactPointerEvent<HTMLButtonElement>) => void;
  onWheel: (e: ReactWheelEvent<HTMLButtonElement>) => void;
} {
  return {
    onDown: (e) => {
      if (e.button === 1) {
        e.preventDefault();
        const { px, py, box } = fromCentre(e);
        act((s) =>
          toggleLoupe(
            s,
            s.loupe ? undefined : pointerPoint(px, py, s.zoom, box.width, box.height, aspect ?? 1.5),
          ),
        );
        return;
      }
      if (loupe) {
        e.currentTarget.setPointerCapture(e.pointerId);
        act((s) => ({ ...s, drag: { x: e.clientX, y: e.clientY } }));
        return;
      }
      if (!zoomed) return;
      e.currentTarget.setPointerCapture(e.pointerId);
      act((s) => pointerDown(s, e.clientX, e.clientY));
    },
    onMove: (e) => {
      if (loupe) act((s) => loupePointerMove(s, e.clientX, e.clientY, loupe.fullWidth, loupe.fullHeight));
      else act((s) => pointerMove(s, e.clientX, e.clientY));
    },
    onWheel: (e) => {
      if (loupe || e.deltaY === 0) return;
      const { px, py } = fromCentre(e);
      act((s) => (s.loupe ? s : { ...s, zoom: wheelZoom(s.zoom, e.deltaY, px, py), drag: null }));
    },
  };
}

/** The loupe's region: one pixel of the original per device pixel, the loupe's centre in the
 *  box's centre. */
export function LoupePicture({ loupe, alt }: { loupe: LoupeRegion; alt: string }) {
  const ratio = window.devicePixelRatio || 1;
  return (
    <img
      className="loupe-picture"
      src={assetUrl(loupe.path)}
      alt={alt}
      draggable={false}
      style={{
        left: `calc(50% - ${loupe.x / ratio}px)`,
        top: `calc(50% - ${loupe.y / ratio}px)`,
        width: `${loupe.width / ratio}px`,
        height: `${loupe.height / ratio}px`,
      }}
    />
  );
}
