// The side panel of the main screen: the way back, the counts with the review button, the
// summary, the group list and the finalize button with its last result and undo.
//
// Scan progress keeps changing the page state while the user duels, and a shoot can hold
// hundreds of groups: the panel redraws only when its view model changes, and each row only when
// its own row does.
import { memo, useCallback, useEffect, useRef } from "react";
import type { Controller } from "../controller";
import { selectGroup } from "../state/duel";
import { showReview } from "../state/review";
import { sameView } from "../state/sameView";
import type { GroupRowView, SidePanelView } from "../state/sidePanel";
import { LazyThumb } from "./LazyThumb";

interface Props {
  view: SidePanelView;
  controller: Controller;
}

export const SidePanel = memo(function SidePanel({ view, controller }: Props) {
  const select = useCallback((i: number) => controller.act((s) => selectGroup(s, i)), [controller]);
  return (
    <aside>
      <button className="back-home" onClick={() => controller.backToWelcome()}>
        {view.backHome}
      </button>
      <div className="side-head">
        <b>{view.head}</b>
        <button className="small" onClick={() => controller.act(showReview)}>
          {view.reviewButton}
        </button>
      </div>
      {view.summary && (
        <div className="summary">
          <span>{view.summary.text}</span>
          <button className="small" onClick={() => controller.openFolder()}>
            {view.summary.openFolder}
          </button>
        </div>
      )}
      <div className="group-list">
        {view.rows.map((row) => (
          <GroupRow key={row.id} row={row} onSelect={select} />
        ))}
      </div>
      <button
        className="primary export"
        disabled={view.finalize.disabled}
        onClick={() => void controller.finalizeAll()}
      >
        {view.finalize.label}
      </button>
      {view.message !== "" && <div className="export-msg">{view.message}</div>}
      {view.undoFiling !== null && (
        <button className="small undo-filing" onClick={() => void controller.undoFiling()}>
          {view.undoFiling}
        </button>
      )}
    </aside>
  );
}, sameView);

interface RowProps {
  row: GroupRowView;
  onSelect: (index: number) => void;
}

const GroupRow = memo(function GroupRow({ row, onSelect }: RowProps) {
  const ref = useRef<HTMLButtonElement>(null);
  // Arrow keys and decisions move the current group; keep it in sight.
  useEffect(() => {
    if (row.active) ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [row.active]);
  const cls = "group-item" + (row.active ? " active" : "") + (row.done ? " done" : "");
  return (
    <button
      type="button"
      ref={ref}
      className={cls}
      aria-current={row.active ? "true" : undefined}
      onClick={() => onSelect(row.index)}
    >
      {/* The label names the row; the thumbnail repeats the group's first file name. */}
      <span className="row-thumb frame" aria-hidden="true">
        {row.thumb && <LazyThumb picture={row.thumb} />}
      </span>
      <span className="label">{row.label}</span>
    </button>
  );
}, sameView);
