// The scan as it runs: the last finished photo large, the ones before it in a strip, the bar.
import type { ScanViewModel } from "../state/scanView";
import { FitPicture, FramePicture } from "./Picture";
import { useAtMostEvery } from "./useAtMostEvery";

// Photos finish faster than anyone can look at them (several a second), and each new picture
// costs the window a decode and a repaint that the scan's own work then lacks: the photo, the
// strip, the bar and the count change at most this often while the scan runs. The buttons follow
// at once, and a paused scan shows where it stopped at once: a user who pauses looks closely.
// Without a GPU a refresh costs the window ~0.15 s of processor time (software GL), whatever it
// shows: at two refreshes a second instead of four, the first groups of a 24 MP shoot reach the
// page ~12 % sooner on two cores.
const SCAN_SCREEN_REFRESH_MS = 500;

interface Props {
  view: ScanViewModel;
  onPause: () => void;
  onStop: () => void;
}

export function ScanningScreen({ view: live, onPause, onStop }: Props) {
  const view = useAtMostEvery(live, live.paused ? 0 : SCAN_SCREEN_REFRESH_MS);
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
          <button onClick={onPause}>{live.pause}</button>
          <button onClick={onStop}>{live.stop}</button>
        </div>
      </div>
    </div>
  );
}
