# What `cmake --install` puts where, and the Debian package CPack builds from
# it. Each program is one entry of PLIM_INSTALL_PROGRAMS, each man page one of
# PLIM_MAN_PAGES (a template in dist/, filled with the version). Man pages and
# the changelog are installed compressed with gzip -9n, as Debian keeps them
# (no file name or time stamp inside, so the bytes depend on the text alone);
# build/man/ keeps the plain pages for `man -l`.
include(GNUInstallDirs)

set(PLIM_INSTALL_PROGRAMS plimedit plimedit-headless plimtool)
set(PLIM_MAN_PAGES plimedit.1 plimedit-headless.1 plimtool.1)

find_program(PLIM_GZIP gzip REQUIRED)
# Fills dist/NAME.in into build/DIR/NAME and gzips it beside; both are remade
# whenever the template changes, since configure_file makes CMake watch it.
function(plim_configure_gzipped name dir)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${name}.in ${CMAKE_BINARY_DIR}/${dir}/${name} @ONLY)
  execute_process(COMMAND ${PLIM_GZIP} -9nc ${CMAKE_BINARY_DIR}/${dir}/${name}
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/${dir}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

install(TARGETS ${PLIM_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs look for their data in share/plimedit beside their bin/ folder.
install(DIRECTORY ${PLIM_DATA_FOLDERS_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/plimedit)
foreach(page ${PLIM_MAN_PAGES})
  plim_configure_gzipped(${page} man)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
plim_configure_gzipped(changelog doc)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_SOURCE_DIR}/dist/copyright
        ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/plimedit.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The save's type, for the desktop entry's MimeType; installed as shared-mime-info
# packages are, under the program's name (Debian's trigger rebuilds the database).
install(FILES ${CMAKE_SOURCE_DIR}/dist/plimedit-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME plimedit.xml)
# plimtool's bash completion, made at build time (tools/completion/), where
# bash-completion loads it on demand.
install(FILES ${CMAKE_BINARY_DIR}/share/bash-completion/completions/plimtool
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/dist/plimedit.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plimedit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save game editor for PLIM, the DOS strategy game")
# The long description, wrapped as Debian shows it. Read here rather than
# named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack hands on with its
# apostrophes escaped for XML.
file(READ ${CMAKE_SOURCE_DIR}/dist/description.txt CPACK_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/description.txt)
set(CPACK_PACKAGE_CONTACT "${PLIM_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not games: Debian keeps that section for the games themselves.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The save browser is the way in from a desktop; a native chooser, where
# the backend offers one, may use these.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
