// One set-aside photo over the whole window, as a modal dialog: it takes the focus when it opens
// (the rest of the screen is inert meanwhile), keeps Tab inside, closes on a click anywhere (and
// on Escape, through the key table, as its other keys), and hands the focus back through
// `onClosed` when it goes. Under the file name, the photo's shooting information.
import { useEffect, useRef } from "react";
import type { ReviewView } from "../state/review";
import type { Photo } from "../state/types";
import { FitPicture } from "./Picture";

interface Props {
  view: NonNullable<ReviewView["lightbox"]>;
  onClose: () => void;
  onRecall: (photo: Photo) => void;
  /** Runs after the dialog has left the document, to put the focus back where it was. */
  onClosed: () => void;
}

export function Lightbox({ view, onClose, onRecall, onClosed }: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  const recall = useRef<HTMLButtonElement>(null);
  const closed = useRef(onClosed);
  closed.current = onClosed;
  useEffect(() => {
    dialog.current?.focus();
    return () => closed.current();
  }, []);
  return (
    <div
      ref={dialog}
      className="lightbox"
      role="dialog"
      aria-modal="true"
      aria-label={view.file}
      tabIndex={-1}
      onClick={onClose}
      onKeyDown={(e) => {
        if (e.key === "Tab") {
          // The recall button is the dialog's one control.
          e.preventDefault();
          recall.current?.focus();
        }
      }}
    >
      <FitPicture picture={view.picture} frameClassName="lightbox-frame" maxWidth="92vw" maxHeight="84vh" />
      <div className="lightbox-info">
        {view.file}
        {view.separator}
        <span className="tag bad-tag">{view.tag}</span>
        <button
          ref={recall}
          className="small"
          disabled={view.locked}
          onClick={(e) => {
            e.stopPropagation();
            onRecall(view.photo);
          }}
        >
          {view.recall}
        </button>
      </div>
      <div className="info-line" title={view.info.title || undefined}>
        {view.info.text || "\u00a0"}
      </div>
      {view.faces !== "" && <div className="faces-line">{view.faces}</div>}
    </div>
  );
}
