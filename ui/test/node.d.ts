// The few Node.js functions the page's tests use to run the core's programs; the page itself runs
// in a browser, so the project carries no typings for Node.js.
declare module "node:child_process" {
  export function execFileSync(file: string, args: readonly string[], options: { encoding: "utf8" }): string;
}
declare module "node:fs" {
  export function existsSync(path: string): boolean;
}
declare module "node:process" {
  export const env: Record<string, string | undefined>;
}
declare module "node:url" {
  export function fileURLToPath(url: URL): string;
}
