// The first screen: the watermark, the title, the folder button and the last scan's error.
import type { Texts } from "../texts";

export function WelcomeScreen({ texts, errorText, onChoose }: { texts: Texts["welcome"]; errorText: string; onChoose: () => void }) {
  return (
    <div className="welcome">
      <div className="lb-watermark" aria-hidden="true">{texts.watermark}</div>
      <div className="lb-hero">
        <div className="lb-eyebrow">{texts.eyebrow}</div>
        <h1 className="lb-title">
          {texts.titleFirstLine}
          <br />
          <span className="lb-accent">{texts.titleSecondLine}</span>
        </h1>
        <p className="lb-sub">{texts.subtitle}</p>
        <button className="lb-btn" onClick={onChoose}>{texts.chooseButton}</button>
        <div className="lb-meta">
          <span className="lb-dot" />
          {texts.meta}
        </div>
      </div>
      {errorText !== "" && <p className="error">{errorText}</p>}
    </div>
  );
}
