// Hooks that make the page's performance marks (../marks.ts) at the moments a screen or a pair of
// pictures is on screen.
import { useEffect, type RefObject } from "react";
import { markPainted } from "../marks";

/** Marks `name` after the first frame of the component that calls it has been painted. */
export function usePaintedMark(name: string): void {
  useEffect(() => markPainted(name), [name]);
}

/** Marks `name` each time the pictures inside `box` change (`key` names them): once all of them
 *  have loaded and decoded, after the next frame has been painted. A change before that drops the
 *  mark of the pictures it replaced. */
export function usePicturesPaintedMark(box: RefObject<HTMLElement | null>, name: string, key: string): void {
  useEffect(() => {
    const images = box.current ? [...box.current.querySelectorAll("img")] : [];
    if (key === "" || images.length === 0) return;
    let live = true;
    // Outside a browser (the tests' document) an image has no decode: it counts as decoded.
    Promise.all(images.map((img) => (typeof img.decode === "function" ? img.decode() : null))).then(
      () => {
        if (live) markPainted(name, key);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [box, name, key]);
}
