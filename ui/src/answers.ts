// The answers of the core's commands, checked where they enter the page (bridge.ts): each reader
// takes the answer as it came and gives it back as the page's type, or says what is wrong with
// it, so a wrong answer is one clear error at the door instead of a crash deep in the page.
//
// The answers the page already read leniently (photo_info, detail_crop, sharpness_map, faces)
// keep those readers (state/photoInfo.ts, state/loupe.ts, state/faces.ts); the scan result and
// the filing answers are checked here, field by field, against what the core sends
// (core/records.hpp, host/commands.cpp).
import type { PhotoFiles } from "./state/finalize";
import { parsePhotoFaces, type PhotoFaces } from "./state/faces";
import { parseCrop, parseSharpnessMap } from "./state/loupe";
import { parsePhotoInfo } from "./state/photoInfo";
import type { ScanResult } from "./state/types";

/** Why an answer is not what the page reads. */
export class WrongAnswer {
  constructor(readonly why: string) {}
}

/** Reads one command's answer. */
export type AnswerReader<T> = (answer: unknown) => T | WrongAnswer;

/** What is wrong with `v`, as the rest of a sentence that starts with where it is wrong
 *  (".groups[2].photos[0].path is not a string"), or null when it is right. Nothing is built
 *  while the value is right: a scan result holds tens of thousands of photos. */
type Check = (v: unknown) => string | null;

const isObject = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v);

const string: Check = (v) => (typeof v === "string" ? null : " is not a string");
const number: Check = (v) => (typeof v === "number" && Number.isFinite(v) ? null : " is not a number");
const boolean: Check = (v) => (typeof v === "boolean" ? null : " is not true or false");
const orNull =
  (check: Check): Check =>
  (v) =>
    v === null ? null : check(v);
/** A member that may be absent. */
const optional =
  (check: Check): Check =>
  (v) =>
    v === undefined ? null : check(v);
const oneOf =
  (...values: readonly string[]): Check =>
  (v) =>
    typeof v === "string" && values.includes(v) ? null : ` is not one of ${values.join(", ")}`;

function arrayOf(check: Check): Check {
  return (v) => {
    if (!Array.isArray(v)) return " is not a list";
    for (let i = 0; i < v.length; i++) {
      const wrong = check(v[i]);
      if (wrong !== null) return `[${i}]${wrong}`;
    }
    return null;
  };
}

function objectOf(members: Readonly<Record<string, Check>>): Check {
  const entries = Object.entries(members);
  return (v) => {
    if (!isObject(v)) return " is not an object";
    for (const [key, check] of entries) {
      const wrong = check(v[key]);
      if (wrong !== null) return `.${key}${wrong}`;
    }
    return null;
  };
}

/** A reader from a check: the answer itself, as `T`, when the check finds nothing wrong. */
function checked<T>(check: Check): AnswerReader<T> {
  return (answer) => {
    const wrong = check(answer);
    return wrong === null ? (answer as T) : new WrongAnswer(`the answer${wrong}`);
  };
}

/** A reader from one of the page's lenient parsers, which answer null for what is not one. */
function parsed<T>(parse: (answer: unknown) => T | null, what: string): AnswerReader<T> {
  return (answer) => parse(answer) ?? new WrongAnswer(`the answer is not ${what}`);
}

const photoFields = objectOf({
  id: number,
  path: string,
  raw_path: orNull(string),
  filename: string,
  is_raw: boolean,
  thumb_path: string,
  preview_path: string,
  quality: objectOf({ score: orNull(number), verdict: string }),
  cullState: string,
  rating: number,
  orientation: number,
  rating_source: optional(string),
  exposure_bias: optional(orNull(number)),
  taken_at: optional(number),
});

const isText = (v: unknown) => typeof v === "string";
const isNumber = (v: unknown) => typeof v === "number" && Number.isFinite(v);

/** The same test as `photoFields`, written out: a scan result holds tens of thousands of photos,
 *  and this is several times faster. Only a photo it finds wrong is looked at again, to say why. */
function isPhoto(v: unknown): boolean {
  if (!isObject(v)) return false;
  const q = v.quality;
  return (
    isNumber(v.id) &&
    isText(v.path) &&
    (v.raw_path === null || isText(v.raw_path)) &&
    isText(v.filename) &&
    typeof v.is_raw === "boolean" &&
    isText(v.thumb_path) &&
    isText(v.preview_path) &&
    isObject(q) &&
    (q.score === null || isNumber(q.score)) &&
    isText(q.verdict) &&
    isText(v.cullState) &&
    isNumber(v.rating) &&
    isNumber(v.orientation) &&
    (v.rating_source === undefined || isText(v.rating_source)) &&
    (v.exposure_bias === undefined || v.exposure_bias === null || isNumber(v.exposure_bias)) &&
    (v.taken_at === undefined || isNumber(v.taken_at))
  );
}

const photo: Check = (v) => (isPhoto(v) ? null : (photoFields(v) ?? " is not a photo"));

const group = objectOf({
  id: number,
  photos: arrayOf(photo),
  culled: arrayOf(photo),
  kind: optional(oneOf("burst", "bracket")),
});

const pathAndReason = objectOf({ path: string, reason: string });

export const readScanResult = checked<ScanResult>(
  objectOf({
    groups: arrayOf(group),
    rejected: arrayOf(photo),
    total: number,
    kept: number,
    unreadable: arrayOf(pathAndReason),
  }),
);

export const readNull = checked<null>((v) => (v === null ? null : " is not null"));

/** load_session: the state file's text, or null when the folder has none. */
export const readSessionText = checked<string | null>(orNull(string));

/** What finalize answers: how many photos went where, the picks at their new paths, and the
 *  photos a file of theirs kept in place. */
export interface FinalizeCounts {
  candidates: number;
  filed_picks: PhotoFiles[];
  not_filed: { path: string; reason: string }[];
  picks: number;
  rejects: number;
}

export const readFinalizeCounts = checked<FinalizeCounts>(
  objectOf({
    candidates: number,
    filed_picks: arrayOf(objectOf({ path: string, raw_path: orNull(string) })),
    not_filed: arrayOf(pathAndReason),
    picks: number,
    rejects: number,
  }),
);

/** export_winners: the number of photos whose main file was copied. */
export const readCount = checked<number>(number);

/** What undo_finalize answers: how many photos came back, and the files it kept and why. */
export interface Undone {
  restored: number;
  kept: { path: string; reason: string }[];
}

export const readUndone = checked<Undone>(objectOf({ restored: number, kept: arrayOf(pathAndReason) }));

/** load_filing_journal: whether the last filing ran to its end and how many photos it moved; null
 *  when the folder holds no journal. */
export interface FilingSummary {
  complete: boolean;
  photos: number;
}

export const readFilingSummary = checked<FilingSummary | null>(
  orNull(objectOf({ complete: boolean, photos: number })),
);

export const readPhotoInfo = parsed(parsePhotoInfo, "shooting information");
export const readCrop = parsed(parseCrop, "a region of a photo");
export const readSharpnessMap = parsed(parseSharpnessMap, "a sharpness map");
export const readPhotoFaces = parsed(parsePhotoFaces, "the faces of a photo");

/** group_faces: each photo's faces with its path, as `state/faces.ts` reads them. */
export const readGroupFaces: AnswerReader<{ photos: (PhotoFaces & { path: string })[] }> = (answer) => {
  const photos = isObject(answer) ? answer.photos : undefined;
  if (!Array.isArray(photos)) return new WrongAnswer("the answer.photos is not a list");
  const read: (PhotoFaces & { path: string })[] = [];
  for (let i = 0; i < photos.length; i++) {
    const p: unknown = photos[i];
    const faces = parsePhotoFaces(p);
    if (!faces || !isObject(p) || typeof p.path !== "string")
      return new WrongAnswer(`the answer.photos[${i}] is not a photo's faces`);
    read.push({ ...faces, path: p.path });
  }
  return { photos: read };
};

/** prepare_faces: an empty object. */
export const readEmpty = checked<Record<string, never>>((v) => (isObject(v) ? null : " is not an object"));
