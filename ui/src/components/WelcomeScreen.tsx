export function WelcomeScreen({ errorText, onChoose }: { errorText: string; onChoose: () => void }) {
  return (
    <div className="welcome">
      <div className="lb-watermark" aria-hidden="true">选</div>
      <div className="lb-hero">
        <div className="lb-eyebrow">// 昆沃 QUENVO</div>
        <h1 className="lb-title">
          连拍不手软，
          <br />
          <span className="lb-accent">选片不头疼。</span>
        </h1>
        <p className="lb-sub">糊片、过曝自动剔除，相似的几张你来定去留。</p>
        <button className="lb-btn" onClick={onChoose}>选择照片文件夹 →</button>
        <div className="lb-meta">
          <span className="lb-dot" />
          纯本地 · 无需联网 · 支持 RAW / JPG ·
        </div>
      </div>
      {errorText !== "" && <p className="error">{errorText}</p>}
    </div>
  );
}
