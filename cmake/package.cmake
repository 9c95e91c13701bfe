# Installation and the Debian package: `cpack -G DEB` in a RelWithDebInfo build
# folder gives lumvex_<version>_<arch>.deb and its lumvex-dbgsym .ddeb.
#
# The package is reproducible: with the same SOURCE_DATE_EPOCH two builds in
# different folders give the same bytes. The compilers see no build folder
# (the -ffile-prefix-map options at the top), the compressed documents carry
# no name or time (gzip -n), and dpkg-deb packs both packages again
# (cmake/repack.cmake) with every member stamped SOURCE_DATE_EPOCH (without
# it, the date of the newest changelog entry), owned by root, in mode 755 or
# 644 whatever the umask.

# Folders get mode 755 in an install (as far as the umask lets mkdir; the
# package's are set by cmake/repack.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The files read here while configuring: a change to one configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/doc/changelog.Debian ${PROJECT_SOURCE_DIR}/doc/package-description
             ${PROJECT_SOURCE_DIR}/LICENSE)

# The Debian changelog names the package's version; its upstream part must be
# the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog.Debian changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^lumvex \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "doc/changelog.Debian: the first line is not \"lumvex (VERSION-REVISION) ...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "doc/changelog.Debian names version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(LUMVEX_DEBIAN_REVISION ${CMAKE_MATCH_2})
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog.Debian changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^.*>  " "" changelog_date "${changelog_trailer}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s
                OUTPUT_VARIABLE LUMVEX_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "doc/changelog.Debian: cannot read the date of \"${changelog_trailer}\"")
endif()

# The manual page and the changelog go in compressed the way Debian wants them.
set(doc_out ${PROJECT_BINARY_DIR}/doc)
set(compressed)
foreach(name lumvex.1 changelog.Debian)
  add_custom_command(OUTPUT ${doc_out}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${name} ${doc_out}/${name}
    COMMAND gzip -9nf ${doc_out}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${name} VERBATIM)
  list(APPEND compressed ${doc_out}/${name}.gz)
endforeach()
add_custom_target(lumvex_docs ALL DEPENDS ${compressed})

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE: the line after the copyright line onwards, one space in
# front of each line and " ." for an empty one.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(license_body "")
set(seen_copyright FALSE)
foreach(line IN LISTS license_lines)
  if(NOT seen_copyright)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(copyright_holder "${CMAKE_MATCH_1}")
      set(seen_copyright TRUE)
    endif()
  elseif(line STREQUAL "")
    string(APPEND license_body "\n .")
  else()
    string(APPEND license_body "\n ${line}")
  endif()
endforeach()
string(REGEX REPLACE "^\n \\." "" license_body "${license_body}")
if(NOT seen_copyright OR license_body STREQUAL "")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
file(WRITE ${doc_out}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Lumvex
Upstream-Contact: Lumvex developers <dev@lumvex.invalid>

Files: *
Copyright: ${copyright_holder}
License: Expat${license_body}
")

install(FILES ${doc_out}/lumvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc_out}/copyright ${doc_out}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/README.installed DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME lumvex)

# The description holds a registry key's backslashes and a $.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME lumvex)
set(CPACK_PACKAGE_VENDOR "The Lumvex developers")
set(CPACK_PACKAGE_CONTACT "Lumvex developers <dev@lumvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal dialog that sets Half-Life's brightness and gamma")
# The extended description; read here, as CPack would write a quote in it as &apos;.
file(READ ${PROJECT_SOURCE_DIR}/doc/package-description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMVEX_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS wine)
# Both programs go in stripped; their debug information in lumvex-dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
"# Read by cpack: without SOURCE_DATE_EPOCH the package's times are those of the
# newest changelog entry, as dpkg-buildpackage has them.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${LUMVEX_CHANGELOG_EPOCH})
endif()
")
include(CPack)
