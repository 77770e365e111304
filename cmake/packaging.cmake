# Installation in the usual places, and a Debian package made by CPack.
include(GNUInstallDirs)

set(DRAVO_MAINTAINER "The dravo developers <dravo@users.noreply.github.com>"
    CACHE STRING "Maintainer of the Debian package, as: name <address>")
set(DRAVO_HOMEPAGE "https://github.com/dravo-sim/dravo"
    CACHE STRING "Home page of the project, in the package and its copyright file")

# The programs, and the manual page; dravo-utf8's page is a link to dravo's, which describes both.
install(TARGETS dravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${DRAVO_INSTALLED_MAN_PAGE} ${DRAVO_STUDY_INSTALLED_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
get_filename_component(DRAVO_MAN_PAGE_NAME ${DRAVO_INSTALLED_MAN_PAGE} NAME)
if(TARGET dravo-utf8)
  install(TARGETS dravo-utf8 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  string(REPLACE "dravo." "dravo-utf8." DRAVO_UTF8_MAN_PAGE_NAME ${DRAVO_MAN_PAGE_NAME})
  file(CREATE_LINK ${DRAVO_MAN_PAGE_NAME} ${PROJECT_BINARY_DIR}/docs/${DRAVO_UTF8_MAN_PAGE_NAME} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/docs/${DRAVO_UTF8_MAN_PAGE_NAME} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The installed programs keep no .comment section, the compilers' names and versions that the
# objects carry, which Debian's tools remove too.
if(CMAKE_OBJCOPY)
  foreach(program dravo dravo-utf8 dravo-study)
    if(TARGET ${program})
      install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)")
    endif()
  endforeach()
endif()
# dravo is not meant for Debian's archive, so its first changelog entry closes no request for
# packaging; lintian asks for one only of packages that are. What only the package needs (this,
# and its changelog) is the component "debian", which `cmake --install` leaves out.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides RENAME dravo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
# Whatever else the build installs (dravo-study and its completion) comes into the package by
# its own install rules.

# The licence as Debian's machine-readable copyright file, made from LICENSE: its text after the
# title, each line indented by one blank and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE DRAVO_LICENSE)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" DRAVO_LICENSE_TEXT "${DRAVO_LICENSE}")
string(REGEX REPLACE "\n+$" "" DRAVO_LICENSE_TEXT "${DRAVO_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" DRAVO_LICENSE_TEXT "${DRAVO_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " DRAVO_LICENSE_TEXT " ${DRAVO_LICENSE_TEXT}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${DRAVO_LICENSE}")
set(DRAVO_COPYRIGHT "${CMAKE_MATCH_1}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${DRAVO_MAINTAINER}
Source: ${DRAVO_HOMEPAGE}

Files: *
Copyright: ${DRAVO_COPYRIGHT}
License: Expat
${DRAVO_LICENSE_TEXT}
")
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's changelog, one entry for this version, dated the release date, compressed as
# Debian wants it.
set(DRAVO_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the package, after the version")
# dravo_rfc2822_date(YYYY-MM-DD VARIABLE): the day at midnight UTC as RFC 2822 writes it, the
# weekday by Zeller's congruence.
function(dravo_rfc2822_date date variable)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${date}")
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 12")
  endif()
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  list(GET weekdays ${weekday} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month "${month} - 1")
  list(GET months ${month} month)
  set(${variable} "${weekday}, ${day} ${month} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
dravo_rfc2822_date(${DRAVO_RELEASE_DATE} DRAVO_RELEASE_DATE_RFC2822)
set(DRAVO_DEBIAN_VERSION "${PROJECT_VERSION}-${DRAVO_DEBIAN_REVISION}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian CONTENT
"${PROJECT_NAME} (${DRAVO_DEBIAN_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${DRAVO_MAINTAINER}  ${DRAVO_RELEASE_DATE_RFC2822}
")
if(DRAVO_GZIP)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${DRAVO_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog.Debian > ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    COMMENT "Compressing the package's changelog")
  add_custom_target(dravo_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The files in the package carry the release day as their time, or SOURCE_DATE_EPOCH when the
# build sets it, never the time of the build: two builds of one version make the same package.
# cpack stamps every file with SOURCE_DATE_EPOCH from its environment, which the project's CPack
# file sets when the build did not.
# dravo_epoch_days(YYYY-MM-DD VARIABLE): the days from 1970-01-01 (Howard Hinnant's days_from_civil).
function(dravo_epoch_days date variable)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${date}")
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${variable} ${days} PARENT_SCOPE)
endfunction()
dravo_epoch_days(${DRAVO_RELEASE_DATE} DRAVO_RELEASE_DAYS)
math(EXPR DRAVO_RELEASE_EPOCH "${DRAVO_RELEASE_DAYS} * 86400")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DRAVO_PACKAGE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(DRAVO_PACKAGE_EPOCH ${DRAVO_RELEASE_EPOCH})
endif()
file(WRITE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${DRAVO_PACKAGE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravo)
set(CPACK_PACKAGE_VENDOR "The dravo developers")
set(CPACK_PACKAGE_CONTACT "${DRAVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Monte-Carlo simulator of a digital pachinko machine with raised odds")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "dravo plays one digital pachinko machine with a probability-variation feature\n"
  "spin by spin with a seeded generator, and writes a coloured jackpot log, an\n"
  "end-of-run summary with a chart of chain lengths, and console messages.\n"
  "Its texts are Japanese with CR LF line ends: dravo writes them in Shift_JIS,\n"
  "dravo-utf8 in UTF-8.\n"
  "dravo-study plays the same machine over all 65,536 seeds and grids of odds\n"
  "and factors, and sets the runs beside the machine's exact laws, with\n"
  "chi-square tests, in text, JSON, CSV and an HTML report.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DRAVO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DRAVO_DEBIAN_REVISION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Directories as Debian wants them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The C and C++ runtime libraries the binary links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dravo-study's completion works with bash-completion installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# The package holds everything installed and the component "debian" besides.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)

# Builds the package and checks it with lintian; and builds it, installs it into this machine,
# runs the installed programs and their manual page, and removes the package again. That one
# changes the machine: it needs root, and runs only when DRAVO_TEST_INSTALL=1 asks for it.
option(DRAVO_TEST_PACKAGE "Add tests that check the Debian package and install it into this machine (root)" OFF)
if(DRAVO_TEST_PACKAGE)
  enable_testing()
  add_test(NAME lintian_test
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/lintian_test.sh ${CMAKE_CPACK_COMMAND}
                   ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  add_test(NAME package_test
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_test.sh ${CMAKE_CPACK_COMMAND}
                   ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(lintian_test package_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
