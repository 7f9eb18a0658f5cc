# The page's Vitest suite (ui/test): state transitions, scan merging and the controller's
# command order, run with the packages that scripts/install-deps.sh installed from the lockfile.
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/package.json)
  add_test(NAME ui_vitest COMMAND npm test --silent WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
  set_tests_properties(ui_vitest PROPERTIES ENVIRONMENT "CI=true;NO_COLOR=1" TIMEOUT 300)
endif()
