#!/usr/bin/env bash
# Runs every test suite registered with CTest: the C++ programs, the page's Vitest suite and the
# end-to-end journeys through the real window. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)
exec ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
