// The core's commands as the page calls them, in one map: each command's arguments with their
// types, and the reader of its answer (answers.ts). It follows the command list of the core
// (host/command_list.hpp); a test compares the two (test/commands.test.ts, with the list that
// `quenvo-cli --commands-json` writes), so neither side can add or rename a command or an
// argument alone. bridge.ts types `invoke` from this map and reads every answer with it.
//
// To add a command or an argument: add it to host/command_list.hpp first, then here.
import {
  readCount,
  readCrop,
  readEmpty,
  readFilingSummary,
  readFinalizeCounts,
  readGroupFaces,
  readNull,
  readPhotoFaces,
  readPhotoInfo,
  readScanResult,
  readSessionText,
  readSharpnessMap,
  readUndone,
  type AnswerReader,
  type WrongAnswer,
} from "./answers";

/** A photo as the filing commands take it. */
export interface PhotoFilesArg {
  path: string;
  raw_path?: string | null;
}

/** The value each type of argument takes; the names are those of host/command_list.hpp. */
export interface ArgTypes {
  text: string;
  /** A file or folder; the core refuses one holding a NUL character. */
  path: string;
  boolean: boolean;
  number: number;
  /** A whole number of at least 1. */
  pixels: number;
  /** A whole number. */
  integer: number;
  photos: readonly PhotoFilesArg[];
  paths: readonly string[];
}

export type ArgType = keyof ArgTypes;
/** An argument's type; a "?" after it when the argument may be left out. */
export type ArgSpec = ArgType | `${ArgType}?`;

interface CommandSpec {
  args: Readonly<Record<string, ArgSpec>>;
  answer: AnswerReader<unknown>;
}

export const COMMANDS = {
  scan_folder: { args: { folder: "path", scan: "integer?" }, answer: readScanResult },
  pause_scan: { args: { paused: "boolean", scan: "integer?" }, answer: readNull },
  cancel_scan: { args: { scan: "integer?" }, answer: readNull },
  load_session: { args: { folder: "path" }, answer: readSessionText },
  save_session: { args: { folder: "path", data: "text" }, answer: readNull },
  finalize: {
    args: { folder: "path", rejects: "photos", candidates: "photos", picks: "photos" },
    answer: readFinalizeCounts,
  },
  export_winners: { args: { photos: "photos", dest: "path" }, answer: readCount },
  undo_finalize: { args: { folder: "path" }, answer: readUndone },
  load_filing_journal: { args: { folder: "path" }, answer: readFilingSummary },
  photo_info: { args: { path: "path" }, answer: readPhotoInfo },
  detail_crop: {
    args: { path: "path", cx: "number", cy: "number", width: "pixels", height: "pixels" },
    answer: readCrop,
  },
  sharpness_map: { args: { path: "path" }, answer: readSharpnessMap },
  faces: { args: { path: "path" }, answer: readPhotoFaces },
  group_faces: { args: { paths: "paths" }, answer: readGroupFaces },
  prepare_faces: { args: {}, answer: readEmpty },
} as const satisfies Record<string, CommandSpec>;

type Commands = typeof COMMANDS;
export type CommandName = keyof Commands;

type ValueOf<S> = S extends `${infer T extends ArgType}?`
  ? ArgTypes[T]
  : S extends ArgType
    ? ArgTypes[S]
    : never;
type RequiredKeys<A> = { [K in keyof A]: A[K] extends `${string}?` ? never : K }[keyof A];
type OptionalKeys<A> = Exclude<keyof A, RequiredKeys<A>>;
type Flat<T> = { [K in keyof T]: T[K] };
type ArgsOf<A> = Flat<{ [K in RequiredKeys<A>]: ValueOf<A[K]> } & { [K in OptionalKeys<A>]?: ValueOf<A[K]> }>;

/** The arguments of `command`, e.g. `{ folder: string; scan?: number }` for scan_folder. */
export type CommandArgs<C extends CommandName> = ArgsOf<Commands[C]["args"]>;
/** What `command` answers once its answer has been read. */
export type CommandAnswer<C extends CommandName> = Exclude<ReturnType<Commands[C]["answer"]>, WrongAnswer>;
