// Lint rules for every JavaScript and TypeScript file of the repository: the page (ui/), the
// journeys (tests/e2e) and the page benchmark (bench). scripts/check-format.sh runs ESLint from the
// repository root with this file (`-c ui/eslint.config.js`), so the patterns below are relative to
// the root and hold as well when ESLint runs inside ui/. The recommended JavaScript and TypeScript
// sets plus the rules of hooks, which catch the React mistakes the type check cannot (a hook
// called conditionally, a stale dependency). Layout is Prettier's job, so no rule here is about
// spacing.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["**/dist", "**/public"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Unused names and unknown globals are already errors of the page's type check, which also
      // checks the bridge script (allowJs with @ts-check) against the browser's own types.
      "@typescript-eslint/no-unused-vars": "off",
      "no-undef": "off",
    },
  },
  {
    // Outside the type check (ui/tsconfig.json): unused names are ESLint's to find.
    files: ["tests/e2e/**", "bench/**"],
    rules: { "@typescript-eslint/no-unused-vars": "error" },
  },
);
