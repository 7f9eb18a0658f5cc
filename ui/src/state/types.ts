// The page's model of a culling run: the records that the core sends (photos, groups, the scan
// result) and the page state that every screen works on. Values only: every transition returns a
// new state and never changes the one it was given.
import type { BurstState } from "./burstState";
import type { ExportPicks } from "./exportPicks";
import type { FacesState } from "./faces";
import type { Crop, Loupe, SharpnessMap } from "./loupe";

/** One photo as the core describes it; the page reads only the fields listed here. */
export interface Photo {
  id: number;
  path: string;
  raw_path: string | null;
  filename: string;
  is_raw: boolean;
  thumb_path: string;
  preview_path: string;
  quality: { score: number | null; verdict: string };
  cullState: string;
  rating: number;
  /** The file the rating was found in (a sidecar's name, or the photo file's own for EXIF and
   *  embedded XMP); empty when unrated. */
  rating_source?: string;
  /** How the stored pixels are turned for viewing: the EXIF orientation, 1 to 8. */
  orientation: number;
  /** The exposure compensation in EV that the camera wrote; null when unknown. */
  exposure_bias?: number | null;
  /** Capture time in seconds; only differences count. */
  taken_at?: number;
}

/** A burst of look-alike shots: `photos` enter the duels, `culled` were cut by score. */
export interface Group {
  id: number;
  photos: Photo[];
  culled: Photo[];
  /** "bracket": the frames of one exposure bracket, kept whole. The page's own groups have none. */
  kind?: "burst" | "bracket";
}

/** A photo file the scan found but could not read; it has no record and is never filed. */
export interface Unreadable {
  path: string;
  /** A short plain text from the core, shown as it comes. */
  reason: string;
}

/** The page's copy of the scan, built from the batches of groups and replaced by the result. */
export interface ScanResult {
  groups: Group[];
  rejected: Photo[];
  total: number;
  kept: number;
  /** Files that got no record, in discovery order; known only once the scan has answered. */
  unreadable: Unreadable[];
}

export type Screen = "welcome" | "scanning" | "main" | "rejected";

export interface RecentThumb {
  thumb: string;
  verdict: string;
  file: string;
  /** As the photo's record has it; 1 when the event does not say. */
  orientation: number;
}

export interface Duel {
  champ: number;
  challenger: number;
  /** Indexes let go in this group's duel, in the order let go. Absent in a duel that went in the
   *  group's order: then every index below the pair but the champion's was let go. */
  out?: readonly number[];
  /** Indexes kept beside the champion (keep both, or kept in the compare grid), in that order. */
  kept?: readonly number[];
}

export type ZoomLevel = 1 | 2 | 4;

export interface Zoom {
  level: ZoomLevel;
  tx: number;
  ty: number;
}

/** Pointer position minus the pan at the moment a zoomed image was pressed. */
export interface Drag {
  x: number;
  y: number;
}

/** Group id → ids of the photos kept from it; a key present means the group is decided. */
export type Winners = ReadonlyMap<number, readonly number[]>;

export interface UndoSnapshot {
  winners: Winners;
  duel: Duel;
  activeGroup: number;
}

/** Decisions read back from a folder's state file, as relative paths. */
export interface Restore {
  picks: ReadonlySet<string>;
  decided: ReadonlySet<string>;
  recalled: ReadonlySet<string>;
  folder: string;
}

/** What `photo_info` answers about one photo; null where the photo does not say. */
export interface PhotoInfo {
  exposure: string | null;
  aperture: string | null;
  iso: number | null;
  focal_length: string | null;
  lens: string | null;
  camera: string | null;
  taken: string | null;
  width: number | null;
  height: number | null;
  file_size: number | null;
}

/** A passing word in the arena's hint line: "scanRunning" after F while the scan still runs. */
export type Notice = "scanRunning";

/** Which kept photo the single view of a decided group shows. */
export interface KeptShown {
  group: number;
  index: number;
}

export interface PageState {
  screen: Screen;
  progress: { done: number; total: number };
  recentThumbs: RecentThumb[];
  rejectedSoFar: number;
  paused: boolean;
  folder: string;
  errorText: string;
  scan: ScanResult | null;
  scanTotal: number;
  restore: Restore | null;
  activeGroup: number;
  winners: Winners;
  duel: Duel;
  zoom: Zoom;
  drag: Drag | null;
  undoStack: UndoSnapshot[];
  recalled: Photo[];
  lightboxPhoto: Photo | null;
  finalizeMessage: string;
  /** The last finalize of this folder succeeded: its result line offers "撤销归档". */
  canUndoFiling: boolean;
  /** The last finalize of this folder succeeded: decisions are locked, the finalize button is
   *  off and nothing is saved until another folder is chosen. */
  filed: boolean;
  /** A finalize of this folder has been sent and has not answered: decisions are locked. */
  filing: boolean;
  /** The chosen folder holds no photo but was filed, with this many photos: the welcome screen
   *  says so and offers "撤销归档"; null otherwise. */
  filedPhotos: number | null;
  /** Copying the kept photos elsewhere ("导出精选…"). */
  exportPicks: ExportPicks;
  /** Number of the scan whose events and result belong to this state; every folder choice and
   *  every way back to the welcome screen moves it on, so an older scan's answer is recognised. */
  scanTag: number;
  /** True while the scan numbered `scanTag` has been started and has not answered yet: only
   *  then do incoming events belong to it. */
  scanLive: boolean;
  /** The scan has just ended while the main screen showed its groups: the summary says so for a
   *  moment (the controller clears it). */
  scanJustEnded: boolean;
  /** Why the latest save of the decisions failed; null while they are saved. */
  saveError: string | null;
  /** Said in the hint line until the next key or the scan's end; null for the usual hint. */
  notice: Notice | null;
  /** The overlay that lists every key. */
  keysHelp: boolean;
  /** Index into the review list of the cell with the keyboard's focus ring; none until a key moves it. */
  reviewFocus: number | null;
  /** The kept photo shown for a decided group; the first kept for any other group. */
  keptShown: KeptShown | null;
  /** Answers of `photo_info` by photo path; null when the call failed. */
  photoInfo: ReadonlyMap<string, PhotoInfo | null>;
  /** Zoom, pan and loupe stay through duel steps and group changes (key L). */
  zoomLock: boolean;
  /** The 100 % loupe's centre in the upright scene, or null when it is off (key 1). */
  loupe: Loupe | null;
  /** The sharpness map is drawn over both duel photos (key S). */
  sharpMap: boolean;
  /** The latest full-resolution region of each photo, by path. */
  crops: ReadonlyMap<string, Crop>;
  /** The tile sharpness of each photo asked for, by path; null when it could not be read. */
  sharpMaps: ReadonlyMap<string, SharpnessMap | null>;
  /** Faces found in the photos, the queue that asks for them, and the face boxes and loupe. */
  faces: FacesState;
  /** The filmstrip's pin and marks, a keep-best waiting for its digit, and the compare grid. */
  burst: BurstState;
}

/** The group id that the page gives its own group of recalled photos. */
export const RECALL_GROUP_ID = -1;
