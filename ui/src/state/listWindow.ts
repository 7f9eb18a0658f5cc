// Windowing for the page's long lists (the side panel's groups, the review grid): a shoot of
// 20,000 photos has some 6,000 groups and thousands of set-aside photos, and drawing an element
// for each would make every redraw and every scroll cost in proportion to the shoot. Only the
// rows in the scrolled view are drawn, with a margin of rows above and below so that a scroll
// finds the next rows already there; the rows not drawn are stood in for by padding of their
// height, so the scroll bar tells the whole list.
//
// The list is laid out in rows of `columns` items (one for a plain list), each row `stride`
// pixels below the one before (its height and the gap), the first `offset` pixels below the top
// of the scrolled content.

export interface ListLayout {
  count: number;
  /** Items per row. */
  columns: number;
  /** Pixels from the top of one row to the top of the next; 0 while not measured. */
  stride: number;
  /** Pixels from the top of the scrolled content to the top of the first row. */
  offset: number;
}

/** The scrolled element's scroll position and visible height. */
export interface Viewport {
  top: number;
  height: number;
}

/** Items [first, end) are drawn, `before` and `after` pixels of rows stand for the rest. */
export interface ListWindow {
  first: number;
  end: number;
  before: number;
  after: number;
}

/** Rows drawn beyond each edge of the view: a fast scroll or a key that moves on finds them. */
export const OVERSCAN_ROWS = 6;

/** Rows drawn before the rows have been measured: enough to fill a tall window. */
export const UNMEASURED_ROWS = 40;

function rowsOf(layout: ListLayout): { columns: number; rows: number } {
  const columns = Math.max(1, Math.floor(layout.columns));
  return { columns, rows: Math.ceil(Math.max(0, layout.count) / columns) };
}

export function listWindow(layout: ListLayout, view: Viewport, overscan = OVERSCAN_ROWS): ListWindow {
  const { columns, rows } = rowsOf(layout);
  const count = Math.max(0, layout.count);
  if (!(layout.stride > 0)) {
    return { first: 0, end: Math.min(count, UNMEASURED_ROWS * columns), before: 0, after: 0 };
  }
  const top = Math.max(0, view.top - layout.offset);
  const height = Math.max(0, view.height);
  // A list that shrank under a scroll position past its end still draws its last rows.
  const lastRow = Math.max(0, rows - 1);
  const firstRow = Math.min(lastRow, Math.max(0, Math.floor(top / layout.stride) - overscan));
  const endRow = Math.min(rows, Math.max(firstRow + 1, Math.ceil((top + height) / layout.stride) + overscan));
  return {
    first: Math.min(count, firstRow * columns),
    end: Math.min(count, endRow * columns),
    before: firstRow * layout.stride,
    after: Math.max(0, rows - endRow) * layout.stride,
  };
}

/** The scroll position that brings item `index` fully into view with the least movement, or null
 *  when it is in view already (or the rows are not measured yet). `height` is the row's own
 *  height, without the gap below it; `margin` pixels around it are brought into view too (room
 *  for a focus ring drawn outside the item). */
export function scrollToShow(
  index: number,
  layout: ListLayout,
  view: Viewport,
  height: number,
  margin = 0,
): number | null {
  const { columns, rows } = rowsOf(layout);
  if (!(layout.stride > 0) || index < 0 || index >= layout.count || rows === 0) return null;
  const itemTop = layout.offset + Math.floor(index / columns) * layout.stride;
  const rowTop = Math.max(0, itemTop - margin);
  const rowBottom = itemTop + Math.min(height, layout.stride) + margin;
  // Rows can be a fraction of a pixel high and scroll positions are whole pixels: rounded towards
  // the row, so no sliver of it stays cut off. A row taller than the view shows its top.
  if (rowTop < view.top || rowBottom - rowTop > view.height)
    return Math.floor(rowTop) === view.top ? null : Math.floor(rowTop);
  if (rowBottom > view.top + view.height) return Math.max(0, Math.ceil(rowBottom - view.height));
  return null;
}
