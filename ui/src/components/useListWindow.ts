// The measuring half of windowing (state/listWindow.ts holds the arithmetic): follows the scroll
// position and size of a scrolled element and the layout of the list inside it, and answers the
// items to draw. The list element lays its items out itself (a flex column or a CSS grid); the
// hook reads the number of grid columns, the height of a drawn item and the gap between rows from
// it, so the style sheet stays the one place that decides the layout. The list draws a spacer
// before and after its items (`ListSpacer`), which the gap also follows, hence the heights below.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { listWindow, scrollToShow, type ListLayout, type ListWindow } from "../state/listWindow";

interface Measures {
  top: number;
  height: number;
  columns: number;
  /** A drawn item's height, without the gap. */
  itemHeight: number;
  gap: number;
  /** From the top of the scrolled content to the top of the list's first row. */
  offset: number;
}

const UNMEASURED: Measures = { top: 0, height: 0, columns: 1, itemHeight: 0, gap: 0, offset: 0 };

function sameMeasures(a: Measures, b: Measures): boolean {
  return (
    a.top === b.top &&
    a.height === b.height &&
    a.columns === b.columns &&
    a.itemHeight === b.itemHeight &&
    a.gap === b.gap &&
    a.offset === b.offset
  );
}

/** Items of the list carry `data-index`; spacers do not. */
const ITEM = ":scope > [data-index]";

function measure(scroller: HTMLElement, list: HTMLElement, was: Measures): Measures {
  const style = getComputedStyle(list);
  const columns =
    style.display === "grid" || style.display === "inline-grid"
      ? style.gridTemplateColumns.split(" ").filter(Boolean).length || 1
      : 1;
  const item = list.querySelector<HTMLElement>(ITEM);
  const box = scroller.getBoundingClientRect();
  const listTop = list.getBoundingClientRect().top - box.top - scroller.clientTop + scroller.scrollTop;
  return {
    top: scroller.scrollTop,
    height: scroller.clientHeight,
    columns,
    itemHeight: item ? item.getBoundingClientRect().height : was.itemHeight,
    gap: parseFloat(style.rowGap) || 0,
    offset: listTop + (parseFloat(style.paddingTop) || 0),
  };
}

export interface ListWindowing {
  window: ListWindow;
  /** The gap between rows, which the spacers take off their height. */
  gap: number;
}

/**
 * `scroller` is the element that scrolls, `list` the element whose children are the items;
 * `count` is the length of the whole list. The list scrolls the least needed to show item
 * `follow` whole whenever `follow` changes (the current group, the review's focus ring), and once
 * the rows are first measured; null follows nothing. `margin` pixels around the followed item are
 * shown too.
 *
 * Following is worked out while drawing: the rows that come into view are drawn in the same pass
 * and the scroll position is written once the page holds them, so the browser lays the page out
 * once for the frame. (Writing it after a separate redraw laid the page out twice at every duel
 * step that moved the list.)
 */
export function useListWindow(
  scroller: RefObject<HTMLElement | null>,
  list: RefObject<HTMLElement | null>,
  count: number,
  follow: number | null,
  margin = 0,
): ListWindowing {
  const [m, setM] = useState<Measures>(UNMEASURED);
  /** A scroll position decided while drawing, written to the element after the commit. */
  const scrollTo = useRef<number | null>(null);

  const update = useCallback(
    (change: (was: Measures) => Measures) =>
      setM((was) => {
        const next = change(was);
        return sameMeasures(was, next) ? was : next;
      }),
    [],
  );
  const remeasure = useCallback(() => {
    const s = scroller.current;
    const l = list.current;
    if (s && l) update((was) => measure(s, l, was));
  }, [scroller, list, update]);

  // Scrolls and size changes; the items' own sizes follow the list's width.
  useLayoutEffect(() => {
    const s = scroller.current;
    const l = list.current;
    if (!s || !l) return;
    const onScroll = () => update((was) => ({ ...was, top: s.scrollTop }));
    s.addEventListener("scroll", onScroll, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(remeasure);
    resized?.observe(s);
    resized?.observe(l);
    remeasure();
    return () => {
      s.removeEventListener("scroll", onScroll);
      resized?.disconnect();
    };
  }, [scroller, list, update, remeasure]);

  // The first items drawn give the rows' height; a list that was empty has none yet.
  const measured = m.itemHeight > 0;
  useLayoutEffect(() => {
    if (!measured && count > 0) remeasure();
  }, [measured, count, remeasure]);

  const layout: ListLayout = useMemo(
    () => ({ count, columns: m.columns, stride: measured ? m.itemHeight + m.gap : 0, offset: m.offset }),
    [count, m.columns, m.itemHeight, m.gap, m.offset, measured],
  );

  // Following: a change of `follow` (or the first measure) moves the scroll position now, in this
  // drawing pass (React draws again at once with the new state).
  const [followed, setFollowed] = useState<{ index: number | null; measured: boolean }>({
    index: null,
    measured: false,
  });
  if (followed.index !== follow || followed.measured !== measured) {
    setFollowed({ index: follow, measured });
    const target =
      follow === null
        ? null
        : scrollToShow(follow, layout, { top: m.top, height: m.height }, m.itemHeight, margin);
    if (target !== null) {
      scrollTo.current = target;
      update((was) => ({ ...was, top: target }));
    }
  }
  useLayoutEffect(() => {
    const target = scrollTo.current;
    const s = scroller.current;
    if (target === null || !s) return;
    scrollTo.current = null;
    // The scroll event that follows corrects the position kept where the browser clamped it.
    s.scrollTop = target;
  });

  const window = useMemo(
    () => listWindow(layout, { top: m.top, height: m.height }),
    [layout, m.top, m.height],
  );
  return { window, gap: m.gap };
}
