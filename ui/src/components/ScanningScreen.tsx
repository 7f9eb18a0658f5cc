// The scan as it runs: the last finished photo large, the ones before it in a strip, the bar.
import type { ScanViewModel } from "../state/scanView";
import { FitPicture, FramePicture } from "./Picture";

interface Props {
  view: ScanViewModel;
  onPause: () => void;
  onStop: () => void;
}

export function ScanningScreen({ view, onPause, onStop }: Props) {
  const current = view.current;
  return (
    <div className="scanning">
      <div className="scan-stage">
        {current ? (
          <>
            <div className="scan-photo">
              <FitPicture
                picture={current.picture}
                className="scan-current"
                frameClassName="scan-current-frame"
                maxWidth="100cqw"
                maxHeight="100cqh"
              />
            </div>
            <div className="scan-name">
              {current.file}
              {current.tag !== null && <span className="tag bad-tag">{current.tag}</span>}
            </div>
          </>
        ) : (
          <h2>{view.preparing}</h2>
        )}
      </div>
      <div className="scan-strip">
        {view.strip.map((e) => (
          // Keyed so that entries keep their image element as the strip moves on.
          <span key={e.key} className={e.bad ? "strip-cell frame bad" : "strip-cell frame"}>
            <FramePicture picture={e.picture} />
          </span>
        ))}
      </div>
      <div className="scan-footer">
        <div className="bar">
          <div className="fill" style={{ width: `${view.barPercent}%` }} />
        </div>
        <div className="scan-count">{view.count}</div>
        <div className="scan-btns">
          <button onClick={onPause}>{view.pause}</button>
          <button onClick={onStop}>{view.stop}</button>
        </div>
      </div>
    </div>
  );
}
