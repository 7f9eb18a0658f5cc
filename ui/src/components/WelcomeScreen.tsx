// The first screen: the watermark, the title, the folder button and the last scan's error, or,
// for a chosen folder whose photos were all filed, a line that says so with the undo button.
import { MARK } from "../marks";
import type { Texts } from "../texts";
import { usePaintedMark } from "./usePaintedMark";

interface Props {
  texts: Texts["welcome"];
  errorText: string;
  /** The line and the button for a filed folder; null otherwise. */
  filed: { line: string; button: string } | null;
  onChoose: () => void;
  onUndoFiling: () => void;
}

export function WelcomeScreen({ texts, errorText, filed, onChoose, onUndoFiling }: Props) {
  usePaintedMark(MARK.welcomePainted);
  return (
    <div className="welcome">
      <div className="lb-watermark" aria-hidden="true">
        {texts.watermark}
      </div>
      <div className="lb-hero">
        <div className="lb-eyebrow">{texts.eyebrow}</div>
        <h1 className="lb-title">
          {texts.titleFirstLine}
          <br />
          <span className="lb-accent">{texts.titleSecondLine}</span>
        </h1>
        <p className="lb-sub">{texts.subtitle}</p>
        <button className="lb-btn" onClick={onChoose}>
          {texts.chooseButton}
        </button>
        <div className="lb-meta">
          <span className="lb-dot" />
          {texts.meta}
        </div>
      </div>
      {filed ? (
        <div className="filed">
          <p>{filed.line}</p>
          <button className="small undo-filing" onClick={onUndoFiling}>
            {filed.button}
          </button>
        </div>
      ) : (
        errorText !== "" && <p className="error">{errorText}</p>
      )}
    </div>
  );
}
