# The Windows zip: `cpack -G ZIP` in a build-win folder gives
# lumvex-<version>-win64.zip with one folder of that name holding lumvex.exe,
# lumvex\regedit.exe (where lumvex.exe looks for it), the players' README.txt
# and the licence. The programs go in stripped; they load no DLL beyond
# Windows' own. README.txt has Windows' line ends, as every Notepad shows them.
configure_file(${PROJECT_SOURCE_DIR}/doc/README.windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lumvex)
set(CPACK_PACKAGE_VENDOR "The Lumvex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console dialog that sets Half-Life's brightness and gamma")
set(CPACK_PACKAGE_FILE_NAME lumvex-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
