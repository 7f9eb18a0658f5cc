// A value shown at most once per period: the latest one, at once when the period since the last
// change shown has passed, otherwise when it passes.
import { useEffect, useRef, useState } from "react";

export function useAtMostEvery<T>(value: T, periodMs: number): T {
  const [shown, setShown] = useState(value);
  const shownAt = useRef(-Infinity);
  useEffect(() => {
    const show = () => {
      shownAt.current = performance.now();
      setShown(value);
    };
    const wait = shownAt.current + periodMs - performance.now();
    if (wait <= 0) {
      show();
      return;
    }
    const timer = setTimeout(show, wait);
    return () => clearTimeout(timer);
  }, [value, periodMs]);
  return shown;
}
