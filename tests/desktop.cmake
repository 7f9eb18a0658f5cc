# The Linux desktop integration (data/): the rendered desktop entry and AppStream metainfo pass
# their validators, the manual pages render without a warning, and an install into a scratch
# folder puts every file where it belongs and its uninstall leaves nothing behind; the Debian
# package holds the same files and passes lintian.
foreach(page ${QUENVO_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  # groff only warns (-ww) and still succeeds, so any output at all fails the test.
  add_test(NAME man_page_${name}
    COMMAND sh -c "out=$(groff -k -Tutf8 -man -ww -z \"$0\" 2>&1); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
            ${page})
endforeach()

if(QUENVO_DESKTOP_ENTRY)
  add_test(NAME desktop_entry_valid COMMAND desktop-file-validate ${QUENVO_DESKTOP_ENTRY})
  add_test(NAME metainfo_valid COMMAND appstreamcli validate --no-net ${QUENVO_METAINFO})
  add_test(NAME install_roundtrip
    COMMAND ${CMAKE_SOURCE_DIR}/tests/install_roundtrip.sh ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # The Debian package, built into a scratch folder and unpacked there (lintian takes a while).
  add_test(NAME deb_package
    COMMAND ${CMAKE_SOURCE_DIR}/tests/deb_package.sh ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(deb_package PROPERTIES TIMEOUT 600)
  # Every `cmake --install` of the build rewrites its install_manifest.txt, which each reads back.
  set_tests_properties(install_roundtrip deb_package PROPERTIES RESOURCE_LOCK install_manifest)
endif()
