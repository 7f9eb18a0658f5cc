import { describe, expect, it } from "vitest";
import { assetUrl, errorText } from "../src/bridge";

describe("asset URLs", () => {
  it.each([
    ["/home/a/.cache/thumbs/ab.jpg", "asset://localhost/%2Fhome%2Fa%2F.cache%2Fthumbs%2Fab.jpg"],
    [
      "/home/a/My Photos/50% off #1?.jpg",
      "asset://localhost/%2Fhome%2Fa%2FMy%20Photos%2F50%25%20off%20%231%3F.jpg",
    ],
    ["/照片/婚礼 2024/1.jpg", "asset://localhost/%2F%E7%85%A7%E7%89%87%2F%E5%A9%9A%E7%A4%BC%202024%2F1.jpg"],
    ["/a/it's (1)!~*_-.jpg", "asset://localhost/%2Fa%2Fit's%20(1)!~*_-.jpg"],
  ])("%s", (path, url) => {
    expect(assetUrl(path)).toBe(url);
    expect(decodeURIComponent(url.slice("asset://localhost/".length))).toBe(path);
  });
});

describe("error texts", () => {
  it("shows the core's string unchanged", () => {
    expect(errorText("Permission denied (os error 13)")).toBe("Permission denied (os error 13)");
    expect(errorText(new Error("boom"))).toBe("boom");
  });
});
