# The page's Vitest suite (ui/test): state transitions, scan merging and the controller's
# command order, run with the packages that scripts/install-deps.sh installed from the lockfile.
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/package.json)
  add_test(NAME ui_vitest COMMAND npm test --silent WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
  # QUENVO_CLI: the page's map of commands is compared with the list that quenvo-cli writes.
  set_tests_properties(ui_vitest PROPERTIES
    ENVIRONMENT "CI=true;NO_COLOR=1;QUENVO_CLI=${CMAKE_BINARY_DIR}/quenvo-cli" TIMEOUT 300)
endif()
