// Paths as the state file holds them: relative to the photo folder, so that the file travels with
// the photos. Both writing and matching use this one form.

/** `path` without `folder` and the separators after it; a path outside `folder` stays whole. */
export function relativePath(folder: string, path: string): string {
  if (folder === "" || !path.startsWith(folder)) return path;
  let i = folder.length;
  while (i < path.length && (path[i] === "/" || path[i] === "\\")) i++;
  return path.slice(i);
}

/** The last component of an absolute path: the file name the user knows the file by. */
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
