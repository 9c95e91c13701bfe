# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS):
# puts lumvex-dbgsym into the shape of Debian's own debug symbol packages.
# CPack 3.25 lists its staging folder's absolute paths in the .ddeb's md5sums,
# leaves the .debug files executable and gives the package no documentation
# folder; Debian's dbgsym packages have a usr/share/doc/<name>-dbgsym link to
# the main package's folder, whose copyright and changelog then cover them.
# dpkg-deb builds it again with SOURCE_DATE_EPOCH as its times and owner root.
foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT ddeb MATCHES "/([a-z0-9.+-]+)-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(main ${CMAKE_MATCH_1})
  set(root ${ddeb}.tree)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${ddeb} ${root} COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  list(SORT debug_files)
  set(md5sums "")
  foreach(name IN LISTS debug_files)
    file(CHMOD ${root}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${root}/${name} sum)
    string(APPEND md5sums "${sum}  ${name}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

  foreach(folder usr/share usr/share/doc)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CHMOD ${root}/${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  file(CREATE_LINK ${main} ${root}/usr/share/doc/${main}-dbgsym SYMBOLIC)

  execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${ddeb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
