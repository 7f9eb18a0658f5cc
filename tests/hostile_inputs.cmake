# A folder of hostile files (video containers glued to JPEGs under RAW names, decompression
# bombs, truncations, empty files, absurd headers) made by the test and scanned in one quenvo-cli
# run: exit 0, every photo recorded or absent, container metadata never read, memory bounded.
# The sanitizer build runs it too.
set(QUENVO_HOSTILE_FLAGS)
if(QUENVO_SANITIZE)
  list(APPEND QUENVO_HOSTILE_FLAGS --sanitized)
endif()
add_test(NAME hostile_inputs_scan
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/hostile_inputs.py
                 --cli $<TARGET_FILE:quenvo-cli> ${QUENVO_HOSTILE_FLAGS})
set_tests_properties(hostile_inputs_scan PROPERTIES TIMEOUT 1200)
