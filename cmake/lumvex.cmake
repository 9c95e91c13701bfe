# lumvex_library(NAME DEPENDENCY...): a static library of every .cpp in the
# current folder (main.cpp and *_fuzz.cpp excepted), includes from the top.
function(lumvex_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(main|[a-z_]*_fuzz)\\.cpp$")
  set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// keeps a library with no sources yet buildable\n")
  endif()
  add_library(${name} STATIC ${sources} ${empty})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# lumvex_test(NAME SOURCES... LIBS lib...): a GoogleTest executable whose
# cases CTest runs one by one.
function(lumvex_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endfunction()
