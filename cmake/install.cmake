# What `cmake --install` puts where, and the Debian package CPack builds from
# it. Each program is one entry of PLIM_INSTALL_PROGRAMS, each man page one of
# PLIM_MAN_PAGES (a template in dist/, filled with the version).
include(GNUInstallDirs)

set(PLIM_INSTALL_PROGRAMS plimedit plimedit-headless plimtool)
set(PLIM_MAN_PAGES plimedit.1 plimtool.1)

install(TARGETS ${PLIM_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs look for their data in share/plimedit beside their bin/ folder.
install(DIRECTORY ${PLIM_DATA_FOLDERS_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/plimedit)
foreach(page ${PLIM_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/dist/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/dist/plimedit.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/plimedit.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plimedit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save game editor for PLIM, the DOS strategy game")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens a PLIM save game in a window, shows the game's map and the portraits of the five knights, and changes what the save holds about each territory and each knight. A backup of the save is kept before the first change. plimtool does the same from the command line (a dump, set, apply, diff and check of a save) and exports the game's sounds and pictures.")
set(CPACK_PACKAGE_CONTACT "plimedit developers <plimedit@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
