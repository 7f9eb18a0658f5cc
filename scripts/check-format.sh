#!/usr/bin/env bash
# Checks that every source is laid out as the formatters would lay it out, and that the page passes
# its lint rules. Fails listing the files that differ; `scripts/check-format.sh --fix` rewrites them.
#   C++ (core, platform, scan, filing, host, shell, tests, bench, fuzz): clang-format, .clang-format
#   page, end-to-end journeys and page benchmark: Prettier (.prettierrc.json) and ESLint (ui/)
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
mapfile -t web < <(list 'tests/e2e/*.mjs' 'bench/*.mjs' 'bench/page/*.tsx')

status=0
if ((fix)); then
  clang-format -i --style=file "${cpp[@]}"
else
  clang-format --dry-run --Werror --style=file "${cpp[@]}" || status=1
fi

cd ui
prettier=(npx --no-install prettier --log-level warn)
if ((fix)); then
  "${prettier[@]}" --write . "${web[@]/#/../}"
  npx --no-install eslint --fix .
else
  "${prettier[@]}" --check . "${web[@]/#/../}" || status=1
  npx --no-install eslint . || status=1
fi
exit $status
