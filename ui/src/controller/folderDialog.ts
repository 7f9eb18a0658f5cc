// The native folder chooser, one at a time: choosing the shoot and choosing where the picks are
// exported share it, and a second request while it is open is dropped.
import type { Bridge } from "../bridge";

export interface FolderDialog {
  /** Whether the chooser is open now. */
  open(): boolean;
  /** The folder chosen; null when the user cancels, the chooser fails or is open already. */
  pick(title: string): Promise<string | null>;
}

export function folderDialog(bridge: Bridge): FolderDialog {
  let open = false;
  return {
    open: () => open,
    async pick(title) {
      if (open) return null;
      open = true;
      try {
        return (await bridge.pickFolder(title)) || null;
      } catch {
        return null;
      } finally {
        open = false;
      }
    },
  };
}
