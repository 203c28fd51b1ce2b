# Helpers shared by the folder CMakeLists files.

# qz_library(NAME [SHARED] DEPS libs...)
# A library made of every .cpp/.h in the calling folder (not recursive).
function(qz_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    message(FATAL_ERROR "qz_library(${name}): ${CMAKE_CURRENT_SOURCE_DIR} has no sources")
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qz_precompile(${name})
endfunction()

# Seconds a CTest entry (one test suite) may run: only a hang reaches it.
set(QZ_TEST_TIMEOUT 1800 CACHE STRING "Seconds a test suite may run before CTest ends it")
# The largest CTest entry, in test cases: bigger suites are split.
set(QZ_CASES_PER_ENTRY 40 CACHE STRING "Test cases of one CTest entry at most")

# Lists the suites of the test program once it is built, into CTest entries
# of their own (see QzTestSuites.cmake): tag names the list, and the further
# arguments go to the script as -D settings. Before the program is built CTest
# reports it missing rather than running nothing.
function(qz_list_suites name tag)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_${tag}suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_PROGRAM=$<TARGET_FILE:${name}> -D TEST_NAME=${name}
            -D CTEST_FILE=${suites} -D TEST_TIMEOUT=${QZ_TEST_TIMEOUT} -D CASES_PER_ENTRY=${QZ_CASES_PER_ENTRY}
            ${ARGN} -P ${PROJECT_SOURCE_DIR}/cmake/QzTestSuites.cmake
    BYPRODUCTS ${suites}
    COMMENT "Listing the test suites of ${name} ${tag}"
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_${tag}include.cmake)
  file(WRITE ${include}
    "if(EXISTS [==[${suites}]==])\n"
    "  include([==[${suites}]==])\n"
    "else()\n"
    "  add_test([==[${tag}${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# qz_test_program(NAME DEPS libs...)
# One GoogleTest program made of every .cpp in the calling folder, with one
# CTest entry per test suite. The test main sets the offscreen platform, a
# private home and the folders of the source and build trees.
function(qz_test_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    message(FATAL_ERROR "qz_test_program(${name}): ${CMAKE_CURRENT_SOURCE_DIR} has no test sources")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock qz_testsupport)
  qz_precompile(${name})
  qz_list_suites(${name} "")
endfunction()

# qz_test_variant(NAME PREFIX prefix ENVIRONMENT var=value SUITES suites...)
# The named suites of the test program run a second time, in CTest entries
# named prefix + suite (one per suite, split as the program's own are), with
# the variable set: the same tests under another mode of the code they test.
function(qz_test_variant name)
  cmake_parse_arguments(ARG "" "PREFIX;ENVIRONMENT" "SUITES" ${ARGN})
  if(NOT ARG_PREFIX OR NOT ARG_ENVIRONMENT OR NOT ARG_SUITES)
    message(FATAL_ERROR "qz_test_variant(${name}) needs PREFIX, ENVIRONMENT and SUITES")
  endif()
  string(REPLACE ";" "," suite_list "${ARG_SUITES}")
  qz_list_suites(${name} "${ARG_PREFIX}" -D NAME_PREFIX=${ARG_PREFIX} -D SUITES=${suite_list}
                 -D TEST_ENVIRONMENT=${ARG_ENVIRONMENT})
endfunction()

# qz_test_locales(NAME [DECIMAL_COMMA] SUITES suites...)
# The named suites run again under each locale setting numbers and texts are
# judged under (tests/support/Locales.h), in CTest entries named after the
# setting: a decimal point, a decimal comma, and an English desktop whose
# numbers alone are German. With DECIMAL_COMMA only under de_DE.UTF-8, where a
# conversion that follows the C library's locale shows.
function(qz_test_locales name)
  cmake_parse_arguments(ARG "DECIMAL_COMMA" "" "SUITES" ${ARGN})
  set(settings "de_DE.UTF-8|LC_ALL=de_DE.UTF-8")
  if(NOT ARG_DECIMAL_COMMA)
    list(APPEND settings "C.UTF-8|LC_ALL=C.UTF-8" "en_US.UTF-8|LC_ALL=en_US.UTF-8"
         "en_US.UTF-8+LC_NUMERIC=de_DE.UTF-8|LANG=en_US.UTF-8,LC_NUMERIC=de_DE.UTF-8")
  endif()
  foreach(entry IN LISTS settings)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 prefix)
    list(GET parts 1 setting)
    qz_test_variant(${name} PREFIX "${prefix}." ENVIRONMENT "QZ_TEST_LOCALE=${setting}" SUITES ${ARG_SUITES})
  endforeach()
endfunction()

# qz_test_client(NAME)
# The test program runs against the embedded client: it makes its databases
# through the engine's catalogue and loads the client library from the path
# QZ_CLIENT_LIBRARY names.
function(qz_test_client name)
  target_link_libraries(${name} PRIVATE qz_embedded_engine)
  add_dependencies(${name} qzclient_tested)
  target_compile_definitions(${name} PRIVATE QZ_CLIENT_LIBRARY="$<TARGET_FILE:qzclient_tested>")
endfunction()

# Precompiled headers: the Qt and standard headers most units include, parsed
# once per target rather than once per unit (most of the time of a unit that
# includes Qt Widgets goes to parsing them). A target gets the widget
# headers when it reaches Qt Widgets, the core ones when it reaches only Qt
# Core, the test framework's when it is a test program, the standard ones
# always.
# Clang loads a precompiled header lazily and gains most; GCC reads the
# whole file into every unit and gains about nothing, so it is off there.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(qz_pch_default ON)
else()
  set(qz_pch_default OFF)
endif()
option(QZ_PCH "Precompile the headers most units include" ${qz_pch_default})
set(QZ_PCH_STD <algorithm> <cstdint> <cstring> <functional> <map> <memory> <optional> <set> <stdexcept> <string>
    <string_view> <vector>)
set(QZ_PCH_CORE <QByteArray> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QString> <QStringList> <QVariant>)
set(QZ_PCH_WIDGETS <QAction> <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QDialog> <QHeaderView>
    <QLabel> <QLineEdit> <QMenu> <QPainter> <QPushButton> <QTableWidget> <QWidget>)
set(QZ_PCH_TESTS <gmock/gmock.h> <gtest/gtest.h>)

# Marks a target for qz_precompile_marked(), which runs once every target is known.
function(qz_precompile target)
  set_property(GLOBAL APPEND PROPERTY QZ_PCH_TARGETS ${target})
endfunction()

# Whether target links lib, directly or through the targets it links.
function(qz_reaches target lib out)
  get_property(seen GLOBAL PROPERTY QZ_REACHES_SEEN)
  set(result FALSE)
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS direct usage)
    if(dep STREQUAL lib)
      set(result TRUE)
      break()
    endif()
    if(TARGET ${dep} AND NOT dep IN_LIST seen AND NOT dep MATCHES "::")
      list(APPEND seen ${dep})
      set_property(GLOBAL PROPERTY QZ_REACHES_SEEN ${seen})
      qz_reaches(${dep} ${lib} sub)
      if(sub)
        set(result TRUE)
        break()
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qz_precompile_marked)
  if(NOT QZ_PCH)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY QZ_PCH_TARGETS)
  foreach(target IN LISTS targets)
    # Precompiling costs about what parsing the headers costs one or two
    # units: a target of fewer units parses them itself.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources units)
    if(units LESS 3)
      continue()
    endif()
    set(headers "")
    foreach(lib Qt6::Widgets Qt6::Core)
      set_property(GLOBAL PROPERTY QZ_REACHES_SEEN "")
      qz_reaches(${target} ${lib} reaches)
      if(reaches)
        if(lib STREQUAL "Qt6::Widgets")
          list(APPEND headers ${QZ_PCH_CORE} ${QZ_PCH_WIDGETS})
        else()
          list(APPEND headers ${QZ_PCH_CORE})
        endif()
        break()
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY QZ_REACHES_SEEN "")
    qz_reaches(${target} GTest::gtest tested)
    if(tested)
      list(APPEND headers ${QZ_PCH_TESTS})
    endif()
    list(APPEND headers ${QZ_PCH_STD})
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()

# Every target a target links, however indirectly (itself included): the
# libraries of LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES, through aliases,
# $<LINK_ONLY:...> and $<LINK_LIBRARY:feature,...>.
function(qz_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Za-z_]+,(.*)>$" "\\1" item "${item}")
    if(item STREQUAL "" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND todo ${aliased})
      endif()
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${item} ${property})
        if(libs)
          list(APPEND todo ${libs})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The library targets made in a source folder and the folders below it.
function(qz_folder_libraries dir out)
  set(result "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "_LIBRARY$")
      list(APPEND result ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qz_folder_libraries(${subdir} sub)
    list(APPEND result ${sub})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qz_check_windowless(FOLDERS dirs... WINDOWS libs...)
# The configuration fails when a library of the folders links Qt Widgets,
# however indirectly, unless it is one of the window libraries named: the
# layers below the report program hold at link level, not only in their
# includes.
function(qz_check_windowless)
  cmake_parse_arguments(ARG "" "" "FOLDERS;WINDOWS" ${ARGN})
  foreach(dir IN LISTS ARG_FOLDERS)
    qz_folder_libraries(${PROJECT_SOURCE_DIR}/${dir} libraries)
    foreach(library IN LISTS libraries)
      if(library IN_LIST ARG_WINDOWS)
        continue()
      endif()
      qz_link_closure(${library} closure)
      foreach(widgets Qt6::Widgets Qt::Widgets)
        if(widgets IN_LIST closure)
          message(FATAL_ERROR "${library} (${dir}) links ${widgets}: it shows no window, and what needs one "
                              "belongs in a window library beside it")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
