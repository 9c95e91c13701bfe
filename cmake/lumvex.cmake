# lumvex_library(NAME DEPENDENCY... [SOURCES file...]): a static library of
# the sources named, else of every .cpp in the current folder (main.cpp and
# *_fuzz.cpp excepted). Its public headers are
# included from the top ("window/window.h"); headers in the folder's
# internal/ are the library's own, included by name alone and reachable only
# from it (and from its tests).
function(lumvex_library name)
  cmake_parse_arguments(L "" "" "SOURCES" ${ARGN})
  if(L_SOURCES)
    set(sources ${L_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/(main|[a-z_]*_fuzz)\\.cpp$")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/internal)
  endif()
  target_link_libraries(${name} PUBLIC ${L_UNPARSED_ARGUMENTS})
  lumvex_harden(${name})
endfunction()

# lumvex_harden(TARGET): Debian's hardening, as dpkg-buildflags gives it to a
# package, for the code that is shipped: a stack guard, string and memory calls
# checked where the optimizer sees the sizes, relocations read-only once they
# are resolved at start. Not under the sanitizers, which do their own checks.
function(lumvex_harden target)
  if(LUMVEX_SANITIZE OR LUMVEX_FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endfunction()

# lumvex_test(NAME SOURCES... LIBS lib... [PROPERTIES name value...]): a
# GoogleTest executable whose cases CTest runs one by one, each with the
# test properties given. In a cross build the program runs whole under
# the emulator, in the test run's own Wine prefix (tests/wine/prefix.sh):
# listing its cases while building would start Wine outside it.
function(lumvex_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine_prefix
                         ENVIRONMENT "${LUMVEX_WINE_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
  endif()
endfunction()

# lumvex_fuzzer(NAME SOURCE LIBS...): a libFuzzer target (with LUMVEX_FUZZ=ON,
# built by clang). `fuzz` builds them all; `fuzz-run` runs each for
# LUMVEX_FUZZ_SECONDS on a corpus it keeps in the build folder.
set(LUMVEX_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzzer runs under fuzz-run")
if(LUMVEX_FUZZ AND NOT TARGET fuzz)
  add_custom_target(fuzz)
  add_custom_target(fuzz-run)
endif()
function(lumvex_fuzzer name source)
  if(NOT LUMVEX_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARGN})
  add_dependencies(fuzz ${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  add_custom_target(${name}-run
    COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
    COMMAND $<TARGET_FILE:${name}> -max_total_time=${LUMVEX_FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=1 ${corpus}
    DEPENDS ${name} USES_TERMINAL)
  add_dependencies(fuzz-run ${name}-run)
endfunction()

# lumvex_check_sources(FOLDER PATTERNS... LISTED sources...): stop configuring
# when a .cpp matching PATTERNS (relative to the current folder) is in none of
# the LISTED source lists, since such a file would be left out of every build
# without a word. main.cpp and the fuzzers are the programs' own.
function(lumvex_check_sources folder)
  cmake_parse_arguments(C "" "" "LISTED" ${ARGN})
  set(patterns)
  foreach(pattern ${C_UNPARSED_ARGUMENTS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  endforeach()
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${patterns})
  list(FILTER present EXCLUDE REGEX "^(main|[a-z_]*_fuzz)\\.cpp$")
  if(C_LISTED)
    list(REMOVE_ITEM present ${C_LISTED})
  endif()
  if(present)
    message(FATAL_ERROR "${folder}: ${present} in no source list")
  endif()
endfunction()
