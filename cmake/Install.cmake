# Installation as a desktop program, and the Debian package (`make package`).
#
#   bin/bv                                        the game (games/bv in the Debian package)
#   share/bv/res/                                 its images, sounds, fonts and layouts
#                                                 (the package leaves the fonts to the system's)
#   share/applications/<package name>.desktop     the menu entry
#   share/icons/hicolor/<N>x<N>/apps/<package name>.png
#   share/metainfo/<package name>.metainfo.xml    AppStream metadata
#   share/man/man6/bv.6.gz                        the manual page
#   share/doc/bv/copyright, changelog.Debian.gz   the Debian package only
include(GNUInstallDirs)

set(BV_DEVELOPER_NAME "BV developers" CACHE STRING "Who makes the game, as shown by software centres")
set(BV_CONTACT "BV developers <bv@example.org>" CACHE STRING "Maintainer of the Debian package")
# The pictures in dist/screenshots/ (make screenshots), where the store
# publishes that folder.
set(BV_SCREENSHOT_BASE_URL "${BV_STORE_LINK}/screenshots" CACHE STRING
    "Address of the folder that serves dist/screenshots/ to software centres")
set(BV_RELEASE_DATE "2026-12-23" CACHE STRING "Date of this release (YYYY-MM-DD)")
# The Debian revision of the package: the packaging's own version, which
# dist/debian/changelog names.
set(BV_DEBIAN_REVISION 1)

# A Debian package puts a game in /usr/games; other installs keep bin/.
if(BV_DEBIAN_PACKAGE)
  set(BV_INSTALL_BINDIR games)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "BV_DEBIAN_PACKAGE installs under /usr, not ${CMAKE_INSTALL_PREFIX}")
  endif()
else()
  set(BV_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()

# The installed game finds its resources relative to its own binary.
file(RELATIVE_PATH BV_RESOURCE_DIR_FROM_BINARY "${CMAKE_INSTALL_PREFIX}/${BV_INSTALL_BINDIR}"
  "${CMAKE_INSTALL_FULL_DATADIR}/bv")
target_compile_definitions(bv_engine PRIVATE BV_RESOURCE_DIR_FROM_BINARY="${BV_RESOURCE_DIR_FROM_BINARY}")

# The menu entry starts the game by name where it is on every PATH (bin/);
# /usr/games is not on the PATH a desktop session starts programs with, so
# the package's entry names the binary in full.
if(BV_DEBIAN_PACKAGE)
  set(BV_DESKTOP_EXEC "${CMAKE_INSTALL_PREFIX}/${BV_INSTALL_BINDIR}/bv")
else()
  set(BV_DESKTOP_EXEC bv)
endif()

set(BV_FULL_DATADIR "${CMAKE_INSTALL_FULL_DATADIR}")
set(_dist ${CMAKE_SOURCE_DIR}/dist/linux)
set(_gen ${CMAKE_BINARY_DIR}/dist)
configure_file(${_dist}/bv.desktop.in ${_gen}/${BV_PACKAGE_NAME}.desktop @ONLY)
configure_file(${_dist}/bv.metainfo.xml.in ${_gen}/${BV_PACKAGE_NAME}.metainfo.xml @ONLY)
# The package's fonts are the system's; an install from source carries copies.
if(BV_DEBIAN_PACKAGE)
  set(BV_MAN_RES_FONTS "")
  set(BV_MAN_FONTS_NOTE "")
else()
  set(BV_MAN_RES_FONTS ", and in fonts/ copies of the fonts")
  set(BV_MAN_FONTS_NOTE "; the copies in the resources stand in where the system has none")
endif()
configure_file(${_dist}/bv.6.in ${_gen}/bv.6 @ONLY)
add_custom_command(OUTPUT ${_gen}/bv.6.gz
  COMMAND gzip -9n -c ${_gen}/bv.6 > ${_gen}/bv.6.gz
  DEPENDS ${_gen}/bv.6 VERBATIM)
add_custom_target(bv_manpage ALL DEPENDS ${_gen}/bv.6.gz)

install(TARGETS bv RUNTIME DESTINATION ${BV_INSTALL_BINDIR})
# The menu icons go to the icon theme, not with the game's own resources; the
# package's fonts are the system's (its dependencies), found through fontconfig.
set(_res_excluded PATTERN icons EXCLUDE)
if(BV_DEBIAN_PACKAGE)
  list(APPEND _res_excluded PATTERN fonts EXCLUDE)
endif()
install(DIRECTORY res DESTINATION ${CMAKE_INSTALL_DATADIR}/bv ${_res_excluded})
install(FILES ${_gen}/${BV_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_gen}/${BV_PACKAGE_NAME}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_gen}/bv.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
file(GLOB _icon_dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/res/icons/hicolor
  ${CMAKE_SOURCE_DIR}/res/icons/hicolor/*)
foreach(_size IN LISTS _icon_dirs)
  install(FILES res/icons/hicolor/${_size}/apps/bv.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps RENAME ${BV_PACKAGE_NAME}.png)
endforeach()

# ---- the Debian package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BV_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-button arcade game: steer a ball between scrolling obstacles")
# Lines of at most 79 characters: Debian's tools show them as they are.
set(CPACK_PACKAGE_DESCRIPTION "Hold the mouse button to make the ball rise, let go to let it fall, and
steer it through the fields of round obstacles that scroll in from the right.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BV_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BV_DEBIAN_PACKAGE)
  # The label fonts: the package carries none of its own.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-liberation2, fonts-wqy-microhei")

  # The copyright file and Debian's changelog (whose newest entry must be this
  # version) go with the package's documentation.
  set(_debian ${CMAKE_SOURCE_DIR}/dist/debian)
  file(STRINGS ${_debian}/changelog _top LIMIT_COUNT 1)
  if(NOT _top MATCHES "^bv \\(${PROJECT_VERSION}-${BV_DEBIAN_REVISION}\\) ")
    message(FATAL_ERROR "dist/debian/changelog begins with \"${_top}\": add an entry for "
      "${PROJECT_VERSION}-${BV_DEBIAN_REVISION}")
  endif()
  add_custom_command(OUTPUT ${_gen}/changelog.Debian.gz
    COMMAND gzip -9n -c ${_debian}/changelog > ${_gen}/changelog.Debian.gz
    DEPENDS ${_debian}/changelog VERBATIM)
  add_custom_target(bv_debian_changelog ALL DEPENDS ${_gen}/changelog.Debian.gz)
  install(FILES ${_debian}/copyright ${_gen}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # What lintian says that does not apply to this package, each with why.
  install(FILES ${_debian}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME bv)

  # What the strip of the package leaves and Debian's tools do not want: the
  # compilers' version strings.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BV_INSTALL_BINDIR}/bv\" COMMAND_ERROR_IS_FATAL ANY)")
endif()
include(CPack)

# ---- the package's tests ----------------------------------------------------------
# They take the package `make package` built (ctest --preset package), they
# do not make one.
if(BV_DEBIAN_PACKAGE)
  enable_testing()
  set(_deb_version ${PROJECT_VERSION}-${BV_DEBIAN_REVISION})
  bv_e2e_test(package.contents package_test.sh ${CMAKE_BINARY_DIR} ${_deb_version} ${CMAKE_SOURCE_DIR}
    LABELS packaging)
  bv_e2e_test(package.lintian lintian_test.sh ${CMAKE_BINARY_DIR} ${_deb_version} TIMEOUT 300 LABELS packaging
    PROPERTIES SKIP_RETURN_CODE 77)
  # Every button of every screen pressed in the packaged game.
  bv_e2e_test(package.walk package_walk_test.sh ${CMAKE_BINARY_DIR} ${_deb_version} ${CMAKE_SOURCE_DIR}
    TIMEOUT 1500 LABELS packaging)
endif()
