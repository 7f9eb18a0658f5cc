# RAW-only DNGs made from a photograph, decoded from their sensor data when their embedded preview
# is small, missing or a chance run of markers; a large preview keeps its bytes; a cut-short file
# and an unknown one say why. Skipped when the photographs cannot be fetched.
add_test(NAME raw_sensor_data_scan
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/raw_sensor_data.py --cli $<TARGET_FILE:quenvo-cli>)
set_tests_properties(raw_sensor_data_scan PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
