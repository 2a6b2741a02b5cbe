# Checks the suite discovery against listings made up here: every suite becomes one test with its
# filter and environment, typed and parameterized suites included, and a listing with a case that
# belongs to no recognised suite stops CTest instead of dropping the case.
# Run as: cmake -DCTEST=<ctest> -DWORK=<empty folder> -P KvTestSuitesCheck.cmake

get_filename_component(script "${CMAKE_CURRENT_LIST_DIR}/../KvTestSuites.cmake" ABSOLUTE)
file(REMOVE_RECURSE "${WORK}")

# check_listing(<name> <pieces of the listing...>)
function(check_listing name)
  string(CONCAT listing ${ARGN})
  set(dir "${WORK}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/listing.txt" "${listing}")
  file(WRITE "${dir}/fake.sh" "#!/bin/sh\ncat '${dir}/listing.txt'\n")
  file(CHMOD "${dir}/fake.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${dir}/CTestTestfile.cmake"
       "set(KV_TEST_TARGET t)\nset(KV_TEST_EXE [==[${dir}/fake.sh]==])\n"
       "set(KV_TEST_LIST [==[${dir}/suites.cmake]==])\nset(KV_TEST_ENVIRONMENT [==[A=1;B=2]==])\n"
       "include([==[${script}]==])\n")
  execute_process(COMMAND "${CTEST}" -N WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}${err}" PARENT_SCOPE)
  set(suites "" PARENT_SCOPE)
  if(EXISTS "${dir}/suites.cmake")
    file(READ "${dir}/suites.cmake" suites)
    set(suites "${suites}" PARENT_SCOPE)
  endif()
endfunction()

check_listing(good "Running main() from gtest_main.cc\nAlpha.\n  One\n  Two\n"
                   "Inst/Beta.  # TypeParam = int\n  Three/0  # GetParam() = 1\n"
                   "Gamma/0.  # TypeParam = x\n  Four\n")
if(NOT status EQUAL 0 OR NOT out MATCHES "Total Tests: 3")
  message(FATAL_ERROR "three suites expected:\n${out}")
endif()
foreach(suite Alpha Inst/Beta Gamma/0)
  string(FIND "${suites}" "[==[t.${suite}]==]" named)
  string(FIND "${suites}" "[==[--gtest_filter=${suite}.*]==]" filtered)
  if(named EQUAL -1 OR filtered EQUAL -1)
    message(FATAL_ERROR "suite ${suite} is not one test with its filter:\n${suites}")
  endif()
endforeach()
string(FIND "${suites}" "ENVIRONMENT [==[A=1;B=2]==]" environment)
if(environment EQUAL -1)
  message(FATAL_ERROR "the tests lost their environment:\n${suites}")
endif()

check_listing(orphan "Alpha.\n  One\nnot a suite line\n  Orphan\n")
string(REGEX REPLACE "[ \n]+" " " out "${out}")  # CTest folds long messages
if(status EQUAL 0 OR NOT out MATCHES "lists a case under no suite: Orphan")
  message(FATAL_ERROR "a case under no suite must stop CTest:\n${out}")
endif()
