#!/usr/bin/env bash
# Checks that every source is laid out as the formatters would lay it out, that the JavaScript and
# TypeScript pass their lint rules, and that no file, export or package of them is unused. Fails
# listing what differs; `scripts/check-format.sh --fix` rewrites the layout and what ESLint fixes.
#   C++ (core, platform, scan, filing, host, shell, tests, bench, fuzz): clang-format, .clang-format
#   page (ui/, with its config files), end-to-end journeys (tests/e2e) and page benchmark (bench):
#   Prettier (.prettierrc.json), ESLint (ui/eslint.config.js) and knip (knip.jsonc)
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = "--fix" ] && fix=1

# The tracked files when this is a git checkout, else the same folders searched directly.
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "$@"
  else
    for pattern in "$@"; do find . -path "./${pattern}" -not -path '*/node_modules/*'; done | sed 's|^\./||'
  fi
}

mapfile -t cpp < <(list 'core/*.[ch]pp' 'platform/*.[ch]pp' 'scan/*.[ch]pp' 'filing/*.[ch]pp' \
  'host/*.[ch]pp' 'shell/*.[ch]pp' 'tests/*.[ch]pp' 'bench/*.[ch]pp' 'fuzz/*.[ch]pp')
mapfile -t web < <(list 'tests/e2e/*.mjs' 'bench/*.mjs' 'bench/page/*.tsx' package.json knip.jsonc)

status=0
if ((fix)); then
  clang-format -i --style=file "${cpp[@]}"
else
  clang-format --dry-run --Werror --style=file "${cpp[@]}" || status=1
fi

# ESLint and knip run from the repository root, so that they reach the journeys and the benchmark.
eslint=(ui/node_modules/.bin/eslint -c ui/eslint.config.js ui tests/e2e bench)
knip=(ui/node_modules/.bin/knip --no-progress)
prettier=(node_modules/.bin/prettier --log-level warn)
if ((fix)); then
  (cd ui && "${prettier[@]}" --write . "${web[@]/#/../}")
  "${eslint[@]}" --fix
else
  (cd ui && "${prettier[@]}" --check . "${web[@]/#/../}") || status=1
  "${eslint[@]}" || status=1
fi
# Dead code is for a person to remove: reported in both modes, never fixed here.
"${knip[@]}" || status=1
exit $status
