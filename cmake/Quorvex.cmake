# Helpers shared by the folder CMakeLists files.

# qz_library(NAME [SOURCES_DIR dir] DEPS libs...)
# A library made of every .cpp/.h in the calling folder (not recursive).
function(qz_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    # A folder that has no code yet still offers its name and dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Seconds a CTest entry (one test suite) may run: only a hang reaches it.
set(QZ_TEST_TIMEOUT 1800 CACHE STRING "Seconds a test suite may run before CTest ends it")
# The largest CTest entry, in test cases: bigger suites are split.
set(QZ_CASES_PER_ENTRY 40 CACHE STRING "Test cases of one CTest entry at most")

# qz_test_program(NAME DEPS libs...)
# One GoogleTest program made of every .cpp in the calling folder, with one
# CTest entry per test suite (see QzTestSuites.cmake). The test main sets the
# offscreen platform, a private home and the folders of the source and build
# trees.
function(qz_test_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock qz_testsupport)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_PROGRAM=$<TARGET_FILE:${name}> -D TEST_NAME=${name}
            -D CTEST_FILE=${suites} -D TEST_TIMEOUT=${QZ_TEST_TIMEOUT} -D CASES_PER_ENTRY=${QZ_CASES_PER_ENTRY}
            -P ${PROJECT_SOURCE_DIR}/cmake/QzTestSuites.cmake
    BYPRODUCTS ${suites}
    COMMENT "Listing the test suites of ${name}"
    VERBATIM)
  # CTest reads the list once the program is built; before that it reports
  # the program missing rather than running nothing.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS [==[${suites}]==])\n"
    "  include([==[${suites}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
