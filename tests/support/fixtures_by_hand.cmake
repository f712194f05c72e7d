# Runs board suites as a developer runs them by hand, without the fixture folder ctest names for
# them: each must find its fixtures and pass without a skipped case. Pointed at an empty folder,
# each must fail and name the place it looked.
#   -DSUITES=<binary>|<environment variable>|<gtest filter>,...  -DEMPTY=<a folder to empty>
string(REPLACE "," ";" suites "${SUITES}")
file(REMOVE_RECURSE "${EMPTY}")
file(MAKE_DIRECTORY "${EMPTY}")
foreach(suite ${suites})
  string(REPLACE "|" ";" parts "${suite}")
  list(GET parts 0 binary)
  list(GET parts 1 var)
  list(GET parts 2 filter)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=${var} ${binary} --gtest_filter=${filter}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "\\[  SKIPPED \\]" OR NOT out MATCHES "\\[  PASSED  \\] [1-9]")
    message(FATAL_ERROR "${binary} --gtest_filter=${filter} with ${var} unset did not run its "
      "fixture cases (status ${rc}):\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${var}=${EMPTY} ${binary} --gtest_filter=${filter}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "fixture program not found at ${EMPTY}/" named)
  if(rc EQUAL 0 OR named EQUAL -1)
    message(FATAL_ERROR "${binary} --gtest_filter=${filter} with ${var}=${EMPTY} did not fail "
      "naming that folder (status ${rc}):\n${out}")
  endif()
  message(STATUS "${binary}: runs its fixture cases by hand, fails where they are missing")
endforeach()
