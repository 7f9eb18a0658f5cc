// The side panel of the main screen: the way back, the counts with the review button, the
// summary, the group list and the finalize button with its last result and undo.
//
// Scan progress keeps changing the page state while the user duels, and a shoot can hold
// thousands of groups: the panel redraws only when its view model changes, the list draws only
// the rows in view (useListWindow), and each row redraws only when its own row does.
import { memo, useCallback, useRef } from "react";
import type { Controller } from "../controller";
import { selectGroup } from "../state/duel";
import { showReview } from "../state/review";
import { sameView } from "../state/sameView";
import { groupRows, type GroupListView, type GroupRowView, type SidePanelView } from "../state/sidePanel";
import { LazyThumb } from "./LazyThumb";
import { ListSpacer } from "./ListSpacer";
import { useListWindow } from "./useListWindow";

const HEAD_SEPARATOR = " · ";
const FINALIZE_REASON_ID = "finalize-reason";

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
        {/* Wraps only between its parts: "0/178 组" and "已选 0 张" stay whole on a narrow panel. */}
        <b>
          {view.head.split(HEAD_SEPARATOR).map((part, i) => (
            <span key={i} className="head-part">
              {i > 0 && HEAD_SEPARATOR}
              {part}
            </span>
          ))}
        </b>
        <button className="small" onClick={() => controller.act(showReview)}>
          {view.reviewButton}
        </button>
      </div>
      {view.progress !== null && (
        <div className="scan-line" role="status">
          {view.progress}
        </div>
      )}
      {view.unreadable !== null && (
        <button className="small unreadable-badge" onClick={() => openUnreadable(controller)}>
          {view.unreadable}
        </button>
      )}
      {view.saveError !== null && (
        <div className="save-error" role="alert">
          {view.saveError}
        </div>
      )}
      {view.summary && (
        <div className="summary">
          <span>{view.summary.text}</span>
          <button className="small" onClick={() => controller.openFolder()}>
            {view.summary.openFolder}
          </button>
        </div>
      )}
      <GroupList list={view.list} onSelect={select} />
      <button
        className="primary export"
        disabled={view.finalize.disabled}
        title={view.finalize.reason ?? undefined}
        aria-describedby={view.finalize.reason !== null ? FINALIZE_REASON_ID : undefined}
        onClick={() => void controller.finalizeAll()}
      >
        {view.finalize.label}
      </button>
      {view.finalize.reason !== null && (
        <div id={FINALIZE_REASON_ID} className="finalize-reason">
          {view.finalize.reason}
        </div>
      )}
      {!view.exportPicks.besideResult && <ExportPicksButton view={view} controller={controller} />}
      {view.message !== "" && <div className="export-msg">{view.message}</div>}
      {view.undoFiling !== null && (
        <button className="small undo-filing" onClick={() => void controller.undoFiling()}>
          {view.undoFiling}
        </button>
      )}
      {view.exportPicks.besideResult && <ExportPicksButton view={view} controller={controller} />}
      {view.exportPicks.line !== "" && (
        <div className="export-picks-line" role="status">
          {view.exportPicks.line}
        </div>
      )}
    </aside>
  );
}, sameView);

/** "导出精选…": under the finalize button, or with the filing's result once there is one. */
function ExportPicksButton({ view, controller }: Props) {
  const button = view.exportPicks.button;
  if (button === null) return null;
  return (
    <button
      className="small export-picks"
      disabled={button.disabled}
      onClick={() => void controller.exportPicks()}
    >
      {button.label}
    </button>
  );
}

/** The review, scrolled to the files the scan could not read. */
function openUnreadable(controller: Controller): void {
  controller.act(showReview);
  requestAnimationFrame(() => document.querySelector(".review-body .unreadable")?.scrollIntoView());
}

interface ListProps {
  list: GroupListView;
  onSelect: (index: number) => void;
}

const GroupList = memo(function GroupList({ list, onSelect }: ListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const rowsBox = useRef<HTMLDivElement>(null);
  // Arrow keys and decisions move the current group; the list keeps it in sight. Only a move does:
  // a batch of groups arriving leaves the list where the user scrolled it.
  const { window: shown, gap } = useListWindow(scroller, rowsBox, list.groups.length, list.active);
  return (
    <div className="group-list" ref={scroller}>
      <div className="group-rows" ref={rowsBox}>
        <ListSpacer height={shown.before} gap={gap} />
        {groupRows(list, shown.first, shown.end).map((row) => (
          <GroupRow key={row.id} row={row} onSelect={onSelect} />
        ))}
        <ListSpacer height={shown.after} gap={gap} />
      </div>
    </div>
  );
}, sameView);

interface RowProps {
  row: GroupRowView;
  onSelect: (index: number) => void;
}

const GroupRow = memo(function GroupRow({ row, onSelect }: RowProps) {
  const cls = "group-item" + (row.active ? " active" : "") + (row.done ? " done" : "");
  return (
    <button
      type="button"
      className={cls}
      data-index={row.index}
      aria-current={row.active ? "true" : undefined}
      onClick={() => onSelect(row.index)}
    >
      {/* The label names the row; the thumbnail repeats the group's first file name. */}
      <span className="row-thumb frame" aria-hidden="true">
        {row.thumb && <LazyThumb picture={row.thumb} />}
      </span>
      <span className="row-text">
        <span className="label">{row.label}</span>
        {row.detail !== "" && <span className="row-detail">{row.detail}</span>}
      </span>
      {row.eyesClosed !== null && <span className="eyes-mark">{row.eyesClosed}</span>}
    </button>
  );
}, sameView);
