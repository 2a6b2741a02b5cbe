# Run by CTest before it runs anything: one CTest test per GoogleTest suite of a test binary.
# A process per suite rather than per case starts a sanitized binary a few hundred times instead
# of a few thousand, and still lets CTest spread the suites over the cores.
#
# The including file sets KV_TEST_TARGET, KV_TEST_EXE, KV_TEST_LIST (where the generated tests are
# kept), KV_TEST_ENVIRONMENT and KV_TEST_FIXTURES (the CTest fixtures every suite requires, if
# any). The list is made again when the binary is newer than it, or when the environment or the
# fixtures it was made with have changed.

if(NOT EXISTS "${KV_TEST_EXE}")
  add_test("${KV_TEST_TARGET}_NOT_BUILT" "${KV_TEST_TARGET}_NOT_BUILT")
  return()
endif()

string(MD5 made_with "${KV_TEST_ENVIRONMENT}|${KV_TEST_FIXTURES}|${KV_TEST_LAUNCHER}")
set(made_with "# made with ${made_with}")
set(made_with_before "")
if(EXISTS "${KV_TEST_LIST}")
  file(STRINGS "${KV_TEST_LIST}" made_with_before LIMIT_COUNT 1)
endif()
if(NOT EXISTS "${KV_TEST_LIST}" OR "${KV_TEST_EXE}" IS_NEWER_THAN "${KV_TEST_LIST}"
   OR NOT made_with_before STREQUAL made_with)
  execute_process(COMMAND "${KV_TEST_EXE}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE listed
                  TIMEOUT 300)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${KV_TEST_EXE} cannot list its tests (${listed}):\n"
                        "${listing}${listing_error}")
  endif()
  # Suite lines start in the first column and end with '.', before an optional comment
  # ("Suite/0.  # TypeParam = int"); case lines are indented. A case under a line not read as a
  # suite stops the run rather than go untested.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(generated "")
  set(fixtures "")
  if(KV_TEST_FIXTURES)
    set(fixtures " FIXTURES_REQUIRED [==[${KV_TEST_FIXTURES}]==]")
  endif()
  set(suite "")
  set(launcher "")
  foreach(word IN LISTS KV_TEST_LAUNCHER)
    string(APPEND launcher "[==[${word}]==] ")
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ")
      if(suite STREQUAL "")
        message(FATAL_ERROR "${KV_TEST_EXE} lists a case under no suite: ${line}")
      endif()
    elseif(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND generated
             "add_test([==[${KV_TEST_TARGET}.${suite}]==] ${launcher}[==[${KV_TEST_EXE}]==] "
             "[==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${KV_TEST_TARGET}.${suite}]==] PROPERTIES "
             "ENVIRONMENT [==[${KV_TEST_ENVIRONMENT}]==]${fixtures})\n")
    else()
      set(suite "")
    endif()
  endforeach()
  if(generated STREQUAL "")
    # A binary that lists no suite fails as a test that cannot run, rather than vanish.
    set(name "${KV_TEST_TARGET}_HAS_NO_TESTS")
    set(generated "add_test([==[${name}]==] [==[${name}]==])\n")
  endif()
  file(WRITE "${KV_TEST_LIST}" "${made_with}\n${generated}")
endif()
include("${KV_TEST_LIST}")
