# Run by CTest before it runs the tests (the include file dud_add_test writes, as gtest_discover_tests'
# PRE_TEST mode does): lists the cases of a test executable and writes one CTest entry per test
# suite, "<Executable>.<Suite>", that runs the suite's cases in one process ("--gtest_filter=<Suite>.*"; the
# suites marked for a fresh process fork a child per case). The test main bounds each case by
# DUD_TEST_CASE_TIMEOUT and names the one that outlasts it; the entry's own time-out, that bound
# for every case and two more, is only a net behind it.
function(dud_write_suite_tests)
  cmake_parse_arguments(A "" "EXECUTABLE;TESTS_FILE;CASE_TIMEOUT;NAMESPACE" "LABELS" ${ARGN})
  execute_process(COMMAND "${A_EXECUTABLE}" --gtest_list_tests
    TIMEOUT 120
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE errors
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${A_EXECUTABLE} --gtest_list_tests failed (${rc}):\n${listed}\n${errors}")
  endif()
  # CMake lists split at ';' and treat '[' ']' specially: no suite or case name holds either.
  string(REPLACE "\n" ";" lines "${listed}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
      set(enabled_${suite} 0)
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      math(EXPR count_${suite} "${count_${suite}} + 1")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
        math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
      endif()
    endif()
  endforeach()
  # Named after the executable too: two executables may hold suites of one name.
  get_filename_component(executable "${A_EXECUTABLE}" NAME)
  set(text "")
  foreach(suite IN LISTS suites)
    math(EXPR timeout "${A_CASE_TIMEOUT} * (${count_${suite}} + 2)")
    set(entry "${executable}.${suite}")
    string(APPEND text
      "add_test([==[${entry}]==] [==[${A_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${entry}]==] PROPERTIES"
      " TIMEOUT ${timeout}"
      " ENVIRONMENT [==[DUD_NAMESPACE=${A_NAMESPACE};DUD_TEST_CASE_TIMEOUT=${A_CASE_TIMEOUT}]==]"
      " FIXTURES_REQUIRED DudLeftovers")
    if(A_LABELS)
      string(APPEND text " LABELS [==[${A_LABELS}]==]")
    endif()
    if(enabled_${suite} EQUAL 0)
      string(APPEND text " DISABLED TRUE")
    endif()
    string(APPEND text ")\n")
  endforeach()
  file(WRITE "${A_TESTS_FILE}" "${text}")
endfunction()
