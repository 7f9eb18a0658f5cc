# End-to-end filing check: a generated shoot is scanned and finalized twice through quenvo-cli,
# and the SHA-256 of every file before and after shows that each input file exists exactly once,
# unchanged.
add_test(NAME filing_roundtrip
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/filing_roundtrip.py $<TARGET_FILE:quenvo-cli>)
set_tests_properties(filing_roundtrip PROPERTIES TIMEOUT 600)
