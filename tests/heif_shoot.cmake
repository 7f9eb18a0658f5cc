# A HEIF shoot made with heif-enc (EXIF date and rating, a 10-bit photo, a rotated one, a pair with
# a CR3) scanned through quenvo-cli: all recorded upright with orientation 1, metadata from EXIF.
add_test(NAME heif_shoot_scan
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/heif_shoot.py --cli $<TARGET_FILE:quenvo-cli>)
set_tests_properties(heif_shoot_scan PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
