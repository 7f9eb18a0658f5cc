// Stands for the rows of a windowed list that are not drawn (components/useListWindow.ts). The
// list's gap also falls between a spacer and the first item drawn, so the spacer is that much
// shorter; none is drawn for no rows.
export function ListSpacer({ height, gap }: { height: number; gap: number }) {
  if (height <= 0) return null;
  return <div className="list-spacer" aria-hidden="true" style={{ height: Math.max(0, height - gap) }} />;
}
