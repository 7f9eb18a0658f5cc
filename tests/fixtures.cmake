# A generated shoot (tests/fixtures/make_shoot.py) is what its manifest says: the same seed gives
# the same bytes, fake RAW files embed a findable JPEG, and a real scan finds every photo with
# the verdict, rating, capture time, RAW companion and scene grouping that the manifest gives.
# The photographs are fetched from the Debian archive once and cached; without them it is skipped.
add_test(NAME generated_shoot_scans_as_described
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/check_shoot.py
                 --cli $<TARGET_FILE:quenvo-cli>)
set_tests_properties(generated_shoot_scans_as_described PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
