// Lint rules for the page: the recommended JavaScript and TypeScript sets plus the rules of hooks,
// which catch the React mistakes the type check cannot (a hook called conditionally, a stale
// dependency). Layout is Prettier's job, so no rule here is about spacing.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "node_modules", "public"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Unused names and unknown globals are already errors of the type check, which also
      // checks the bridge script (allowJs with @ts-check) against the browser's own types.
      "@typescript-eslint/no-unused-vars": "off",
      "no-undef": "off",
    },
  },
);
