# bv_e2e_test(<name> <script> [<argument>...] [TIMEOUT <seconds>] [LABELS <label>...]
#             [ENVIRONMENT <var=value>...] [PROPERTIES <property> <value>...])
#
# One test that runs a script of tests/e2e/ with the arguments given: the real
# binary under Xvfb, the installed tree, the package, the layering probes.
# Unless told otherwise it is labelled e2e, may take 120 s, and runs with
# AddressSanitizer's leak check off (the programs it starts exit through
# SDL's and X's own teardown, which is not what these tests look at).
# ENVIRONMENT replaces that default; PROPERTIES are any other test properties.
function(bv_e2e_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 _e2e "" "TIMEOUT" "LABELS;ENVIRONMENT;PROPERTIES")
  if(NOT DEFINED _e2e_TIMEOUT)
    set(_e2e_TIMEOUT 120)
  endif()
  if(NOT DEFINED _e2e_LABELS)
    set(_e2e_LABELS e2e)
  endif()
  if(NOT DEFINED _e2e_ENVIRONMENT)
    set(_e2e_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/${script} ${_e2e_UNPARSED_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${_e2e_TIMEOUT} LABELS "${_e2e_LABELS}"
    ENVIRONMENT "${_e2e_ENVIRONMENT}" ${_e2e_PROPERTIES})
endfunction()
