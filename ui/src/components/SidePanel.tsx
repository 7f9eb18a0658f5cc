// The side panel of the main screen: the way back, the counts with the review button, the
// summary, the group list and the finalize button with its last result.
//
// Scan progress keeps changing the page state while the user duels, and a shoot can hold
// hundreds of groups: the panel redraws only for what it shows, and each row only when its own
// group, decision or current mark changes.
import { memo, useCallback, useEffect, useRef } from "react";
import type { Controller } from "../controller";
import { selectGroup } from "../state/duel";
import { canFinalize, pickedCount } from "../state/finalize";
import { groupList } from "../state/groups";
import { reviewCount, showReview } from "../state/review";
import { finalizeButtonLabel, groupLabel, headLine, reviewButtonLabel, summaryLine } from "../state/sidePanel";
import type { Group, PageState } from "../state/types";
import { LazyThumb } from "./LazyThumb";

interface Props {
  state: PageState;
  controller: Controller;
}

function samePanel(a: Props, b: Props): boolean {
  const x = a.state;
  const y = b.state;
  return a.controller === b.controller && x.scan === y.scan && x.recalled === y.recalled &&
    x.winners === y.winners && x.activeGroup === y.activeGroup && x.finalizeMessage === y.finalizeMessage;
}

export const SidePanel = memo(function SidePanel({ state, controller }: Props) {
  const scan = state.scan;
  const list = groupList(state);
  const picked = pickedCount(state);
  const select = useCallback((i: number) => controller.act((s) => selectGroup(s, i)), [controller]);
  return (
    <aside>
      <button className="back-home" onClick={() => controller.backToWelcome()}>← 返回首页 · 换文件夹</button>
      <div className="side-head">
        <b>{headLine(state)}</b>
        <button className="small" onClick={() => controller.act(showReview)}>
          {reviewButtonLabel(reviewCount(scan))}
        </button>
      </div>
      {scan && (
        <div className="summary">
          <span>{summaryLine(scan)}</span>
          <button className="small" onClick={() => controller.openFolder()}>📂 打开原文件夹</button>
        </div>
      )}
      <div className="group-list">
        {list.map((g, i) => (
          <GroupRow key={g.id} group={g} index={i} active={i === state.activeGroup} kept={state.winners.get(g.id)} onSelect={select} />
        ))}
      </div>
      <button className="primary export" disabled={!canFinalize(state)} onClick={() => void controller.finalizeAll()}>
        {finalizeButtonLabel(picked)}
      </button>
      {state.finalizeMessage !== "" && <div className="export-msg">{state.finalizeMessage}</div>}
    </aside>
  );
}, samePanel);

interface RowProps {
  group: Group;
  index: number;
  active: boolean;
  kept: readonly number[] | undefined;
  onSelect: (index: number) => void;
}

const GroupRow = memo(function GroupRow({ group, index, active, kept, onSelect }: RowProps) {
  const ref = useRef<HTMLDivElement>(null);
  // Arrow keys and decisions move the current group; keep it in sight.
  useEffect(() => {
    if (active) ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [active]);
  const first = group.photos[0];
  const cls = "group-item" + (active ? " active" : "") + (kept !== undefined ? " done" : "");
  return (
    <div ref={ref} className={cls} onClick={() => onSelect(index)}>
      {first ? <LazyThumb path={first.thumb_path} alt={first.filename} /> : <span className="thumb-none" />}
      <span className="label">{groupLabel(group, kept)}</span>
    </div>
  );
});
