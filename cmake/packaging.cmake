# Installation in the usual places, and a Debian package made by CPack.
include(GNUInstallDirs)
install(TARGETS dravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/dravo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(DRAVO_PACKAGE_CONTACT "dravo developers <dravo@example.org>"
    CACHE STRING "Maintainer of the Debian package, as: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravo)
set(CPACK_PACKAGE_VENDOR "dravo developers")
set(CPACK_PACKAGE_CONTACT "${DRAVO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Monte-Carlo simulator of a digital pachinko machine with raised odds")
string(REPLACE "SHIFT_JIS" "Shift_JIS" DRAVO_ENCODING_TITLE "${DRAVO_TEXT_ENCODING}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "dravo plays one digital pachinko machine with a probability-variation feature\n"
  "spin by spin with a seeded generator, and writes a coloured jackpot log, an\n"
  "end-of-run summary with a chart of chain lengths, and console messages.\n"
  "Its texts are Japanese, written in ${DRAVO_ENCODING_TITLE} with CR LF line ends.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries the binary links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# Builds the package, installs it into this machine, runs the installed program and its manual
# page, and removes the package again. It needs root, so it only exists when asked for.
option(DRAVO_TEST_PACKAGE "Add a test that installs the Debian package into this machine (root)" OFF)
if(DRAVO_TEST_PACKAGE)
  enable_testing()
  add_test(NAME package_test
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_test.sh ${CMAKE_CPACK_COMMAND}
                   ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
