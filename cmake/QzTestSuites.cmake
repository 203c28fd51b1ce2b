# Run by a test program's build step: lists the program's test cases and
# writes one CTest entry per test suite, so that the sanitizers and Qt start
# once per suite rather than once per case. A failing case is still named in
# the entry's output ("[  FAILED  ] Suite.Case"), which CTest shows.
#
# A suite of more than QZ_CASES_PER_ENTRY cases is split into entries of that
# many, so that no single entry holds the others up on a machine of many
# cores. Each entry's COST is its number of cases, so that CTest starts the
# big ones first on a fresh build tree, before it has timings of its own.
#
#   -D TEST_PROGRAM=...     the test program
#   -D TEST_NAME=...        its name, the prefix of its entries' labels
#   -D CTEST_FILE=...       the file to write
#   -D TEST_TIMEOUT=...     seconds an entry may take: only a hang reaches it
#   -D CASES_PER_ENTRY=...  the largest entry
# and, for a second run of some suites under another mode:
#   -D NAME_PREFIX=...      put before each entry's name
#   -D SUITES=a,b,...       the suites to list (default: every suite)
#   -D TEST_ENVIRONMENT=... var=value set for each entry
cmake_minimum_required(VERSION 3.25)

foreach(var TEST_PROGRAM TEST_NAME CTEST_FILE TEST_TIMEOUT CASES_PER_ENTRY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "QzTestSuites.cmake: ${var} is not set")
  endif()
endforeach()

# Listing starts the Qt application of the test main: offscreen, and without
# the leak check, which has nothing to find in a listing.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(
  COMMAND "${TEST_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT 600)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${rc}):\n${errors}${listing}")
endif()

# The listing: "Suite." lines, each followed by "  Case" lines; parameterised
# ones carry "  # GetParam() = ..." comments, which are dropped.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)$")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(DEFINED SUITES)
  string(REPLACE "," ";" wanted "${SUITES}")
  foreach(suite IN LISTS wanted)
    if(NOT suite IN_LIST suites)
      message(FATAL_ERROR "${TEST_PROGRAM} has no test suite ${suite}")
    endif()
  endforeach()
  set(suites ${wanted})
endif()
set(properties "")
if(DEFINED TEST_ENVIRONMENT)
  set(properties " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
endif()

set(out "# Written by QzTestSuites.cmake from ${TEST_PROGRAM} --gtest_list_tests\n")
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  # Entries of at most CASES_PER_ENTRY cases, of as even a size as can be.
  math(EXPR parts "(${count} + ${CASES_PER_ENTRY} - 1) / ${CASES_PER_ENTRY}")
  math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
  set(first 0)
  set(part 1)
  while(first LESS count)
    if(parts EQUAL 1)
      set(name "${NAME_PREFIX}${suite}")
      set(filter "${suite}.*")
    else()
      set(name "${NAME_PREFIX}${suite}#${part}")
      set(filter "")
      math(EXPR last "${first} + ${size} - 1")
      if(last GREATER_EQUAL count)
        math(EXPR last "${count} - 1")
      endif()
      foreach(i RANGE ${first} ${last})
        list(GET cases_${suite} ${i} case)
        string(APPEND filter "${suite}.${case}:")
      endforeach()
    endif()
    if(parts EQUAL 1)
      set(n ${count})
    else()
      math(EXPR n "${last} - ${first} + 1")
    endif()
    string(APPEND out
      "add_test([==[${name}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TEST_TIMEOUT} COST ${n} LABELS [==[${TEST_NAME}]==]${properties})\n")
    math(EXPR first "${first} + ${size}")
    math(EXPR part "${part} + 1")
  endwhile()
endforeach()

# Written only when it changed, so that CTest sees the same file otherwise.
if(EXISTS "${CTEST_FILE}")
  file(READ "${CTEST_FILE}" old)
endif()
if(NOT old STREQUAL out)
  file(WRITE "${CTEST_FILE}" "${out}")
endif()
