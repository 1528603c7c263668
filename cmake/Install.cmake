# Installation as a desktop program, and the Debian package (`make package`).
#
#   bin/bv                                        the game
#   share/bv/res/                                 its images, sounds, fonts and layouts
#   share/applications/<package name>.desktop     the menu entry
#   share/icons/hicolor/<N>x<N>/apps/<package name>.png
#   share/metainfo/<package name>.metainfo.xml    AppStream metadata
#   share/man/man6/bv.6.gz                        the manual page
include(GNUInstallDirs)

set(BV_DEVELOPER_NAME "BV developers" CACHE STRING "Who makes the game, as shown by software centres")
set(BV_CONTACT "BV developers <bv@example.org>" CACHE STRING "Maintainer of the Debian package")
set(BV_SCREENSHOT_URL "https://store.example.org/app/bv/screenshot-title.png" CACHE STRING
    "Screenshot shown by software centres")
set(BV_RELEASE_DATE "2026-12-23" CACHE STRING "Date of this release (YYYY-MM-DD)")

# The installed game finds its resources relative to its own binary.
file(RELATIVE_PATH BV_RESOURCE_DIR_FROM_BINARY "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/bv")
target_compile_definitions(bv_engine PRIVATE BV_RESOURCE_DIR_FROM_BINARY="${BV_RESOURCE_DIR_FROM_BINARY}"
  BV_BUILD_DIR="${CMAKE_BINARY_DIR}")

set(BV_FULL_DATADIR "${CMAKE_INSTALL_FULL_DATADIR}")
set(_dist ${CMAKE_SOURCE_DIR}/dist/linux)
set(_gen ${CMAKE_BINARY_DIR}/dist)
configure_file(${_dist}/bv.desktop.in ${_gen}/${BV_PACKAGE_NAME}.desktop @ONLY)
configure_file(${_dist}/bv.metainfo.xml.in ${_gen}/${BV_PACKAGE_NAME}.metainfo.xml @ONLY)
configure_file(${_dist}/bv.6.in ${_gen}/bv.6 @ONLY)
add_custom_command(OUTPUT ${_gen}/bv.6.gz
  COMMAND gzip -9n -c ${_gen}/bv.6 > ${_gen}/bv.6.gz
  DEPENDS ${_gen}/bv.6 VERBATIM)
add_custom_target(bv_manpage ALL DEPENDS ${_gen}/bv.6.gz)

install(TARGETS bv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The menu icons go to the icon theme, not with the game's own resources.
install(DIRECTORY res DESTINATION ${CMAKE_INSTALL_DATADIR}/bv PATTERN icons EXCLUDE)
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
set(CPACK_PACKAGE_DESCRIPTION "Hold the mouse button to make the ball rise, let go to let it fall, and steer it
through the fields of round obstacles that scroll in from the right.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-wqy-microhei")
include(CPack)
