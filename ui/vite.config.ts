// Builds the page into dist/: index.html, assets/*.js, assets/*.css, assets/*.woff2 and the two
// SVG drawings from public/. The window embeds every file of dist/ and serves it from "/".
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Fonts and images stay files of their own: the window serves each from memory.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
  },
  test: {
    include: ["test/**/*.test.ts"],
    environment: "node",
  },
});
