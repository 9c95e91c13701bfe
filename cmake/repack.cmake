# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS):
# each .deb and .ddeb is unpacked and built again by dpkg-deb, as Debian's own
# packages are. CPack 3.25 writes folders and archive members with the modes
# the umask gave them; dpkg-deb stamps every member with SOURCE_DATE_EPOCH and
# owner root, and the folders here get mode 755, so the bytes depend on
# neither the umask nor the time.
#
# The debug symbol package gets the shape of Debian's dbgsym packages: CPack
# lists its staging folder's absolute paths in the md5sums (written afresh here
# for both packages), leaves the .debug files executable and adds no
# documentation folder; Debian's have a usr/share/doc/<name>-dbgsym link to
# the main package's folder, whose copyright and changelog then cover them.

set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.d?deb$")
    continue()
  endif()
  set(root ${package}.tree)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  list(SORT files)
  if(package MATCHES "/([a-z0-9.+-]+)-dbgsym_[^/]*\\.ddeb$")
    set(main ${CMAKE_MATCH_1})
    foreach(name IN LISTS files)
      file(CHMOD ${root}/${name} PERMISSIONS ${file_mode})
    endforeach()
    file(MAKE_DIRECTORY ${root}/usr/share/doc)
    file(CREATE_LINK ${main} ${root}/usr/share/doc/${main}-dbgsym SYMBOLIC)
  else()
    # The programs lose the compiler's notes too, as dh_strip does it.
    foreach(name IN LISTS files)
      file(READ ${root}/${name} magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note ${root}/${name}
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
  set(md5sums "")
  foreach(name IN LISTS files)
    if(NOT IS_SYMLINK ${root}/${name})
      file(MD5 ${root}/${name} sum)
      string(APPEND md5sums "${sum}  ${name}\n")
    endif()
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
  foreach(entry ${root} ${entries})
    if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
      file(CHMOD ${entry} PERMISSIONS ${folder_mode})
    endif()
  endforeach()
  file(GLOB control_files ${root}/DEBIAN/*)
  file(CHMOD ${control_files} PERMISSIONS ${file_mode})

  execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
