# Compiles each source on its own, for syntax only: a fuzz target is built alone by the fuzzing
# build, while the test build compiles it in a batch, where an include another file of the batch
# made can hide one the target lacks. Fails naming every source that does not compile alone.
# Run as: cmake -DCOMPILER=<c++> -DINCLUDES=<dirs separated by |> -DSOURCES=<files separated by |>
#         -P KvCompileEach.cmake

string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
# Deleting through a forward declaration compiles, but alone it runs no destructor: a harness that
# frees a result it was handed that way leaks what the object held, while its batch, where another
# file brought the full class in, does not.
set(flags -std=c++20 -fsyntax-only -Werror=delete-incomplete)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()
set(failed)
foreach(source IN LISTS SOURCES)
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE status
                  ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message("${source} does not compile on its own:\n${errors}")
    list(APPEND failed ${source})
  endif()
endforeach()
list(LENGTH SOURCES count)
if(failed)
  list(LENGTH failed bad)
  message(FATAL_ERROR "${bad} of ${count} sources do not compile on their own")
endif()
message("${count} sources compile on their own")
