# Layout and lint: every C++ source as clang-format lays it out, the page and the journeys as
# Prettier does, and the page free of ESLint findings (scripts/check-format.sh --fix mends layout).
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/package.json)
  add_test(NAME format_check COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-format.sh)
  set_tests_properties(format_check PROPERTIES TIMEOUT 300)
endif()
