// The scan as it runs: the last finished photo large, the ones before it in a strip, the bar.
import { assetUrl } from "../bridge";
import { verdictLabel } from "../state/labels";
import { barPercent, pauseLabel, progressLine, scanStage } from "../state/scanView";
import type { PageState } from "../state/types";

interface Props {
  state: PageState;
  onPause: () => void;
  onStop: () => void;
}

export function ScanningScreen({ state, onPause, onStop }: Props) {
  const { current, strip } = scanStage(state.recentThumbs);
  const seen = new Map<string, number>();
  return (
    <div className="scanning">
      <div className="scan-stage">
        {current ? (
          <>
            <div className="scan-photo">
              <img className="scan-current" src={assetUrl(current.thumb)} alt={current.file} draggable={false} />
            </div>
            <div className="scan-name">
              {current.file}
              {current.verdict !== "ok" && <span className="tag bad-tag">{verdictLabel(current.verdict)}</span>}
            </div>
          </>
        ) : (
          <h2>⚡ 准备中…</h2>
        )}
      </div>
      <div className="scan-strip">
        {strip.map((e) => {
          // Keyed by thumbnail so that entries keep their image element as the strip moves on.
          const n = (seen.get(e.thumb) ?? 0) + 1;
          seen.set(e.thumb, n);
          return (
            <img
              key={`${e.thumb}#${n}`}
              className={e.verdict !== "ok" ? "bad" : undefined}
              src={assetUrl(e.thumb)}
              alt={e.file}
              draggable={false}
            />
          );
        })}
      </div>
      <div className="scan-footer">
        <div className="bar">
          <div className="fill" style={{ width: `${barPercent(state.progress)}%` }} />
        </div>
        <div className="scan-count">{progressLine(state)}</div>
        <div className="scan-btns">
          <button onClick={onPause}>{pauseLabel(state.paused)}</button>
          <button onClick={onStop}>⏹ 停止并进入选片</button>
        </div>
      </div>
    </div>
  );
}
