# End-to-end journeys: every tests/e2e/*.test.mjs is one CTest test that drives the real window
# (build/quenvo --automation) through WebKitWebDriver under a virtual display. A failing journey
# fails its test. QUENVO_SKIP_E2E=1 in the environment skips them (the sanitizer build does).
if(NOT TARGET quenvo)
  return()
endif()
find_program(QUENVO_NODE node)
if(NOT QUENVO_NODE)
  message(WARNING "node not found: the end-to-end journeys are not registered")
  return()
endif()

# A skipped journey exits with this status.
set(QUENVO_E2E_SKIP_STATUS 77)

file(GLOB QUENVO_E2E_JOURNEYS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.test.mjs)
foreach(journey ${QUENVO_E2E_JOURNEYS})
  get_filename_component(name ${journey} NAME)
  string(REGEX REPLACE "\\.test\\.mjs$" "" name ${name})
  add_test(NAME e2e_${name}
    COMMAND sh -c "[ -n \"$QUENVO_SKIP_E2E\" ] && exit ${QUENVO_E2E_SKIP_STATUS}; exec \"$0\" --test --test-reporter=tap \"$1\""
            ${QUENVO_NODE} ${journey}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_${name} PROPERTIES
    ENVIRONMENT "QUENVO_BINARY=$<TARGET_FILE:quenvo>;QUENVO_E2E_ARTIFACTS=${CMAKE_BINARY_DIR}/e2e-artifacts"
    SKIP_RETURN_CODE ${QUENVO_E2E_SKIP_STATUS}
    TIMEOUT 600
    # Each journey runs a virtual display, a browser engine and the app: one at a time on two cores.
    RESOURCE_LOCK quenvo_e2e_display
    LABELS e2e)
endforeach()
