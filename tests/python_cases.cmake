# The Python test scripts' cases as CTest tests: each script lists its cases with --list, and
# each case becomes the test PREFIX.<case>, running the script with ARGS and the case's name.
function(quorv_add_python_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PYTHON;SCRIPT;PREFIX;WHAT;TIMEOUT"
                        "ARGS;LABELS;PROPERTIES;EXCLUDE;DEPENDS")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_SCRIPT} ${arg_DEPENDS})
  execute_process(COMMAND ${arg_PYTHON} ${arg_SCRIPT} --list
                  OUTPUT_VARIABLE cases RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR cases STREQUAL "")
    message(FATAL_ERROR "cannot list the ${arg_WHAT} cases with ${arg_PYTHON}")
  endif()
  if(arg_EXCLUDE)
    list(REMOVE_ITEM cases ${arg_EXCLUDE})
  endif()
  foreach(case IN LISTS cases)
    add_test(NAME ${arg_PREFIX}.${case} COMMAND ${arg_PYTHON} ${arg_SCRIPT} ${arg_ARGS} ${case})
    set_tests_properties(${arg_PREFIX}.${case} PROPERTIES TIMEOUT ${arg_TIMEOUT}
                         LABELS "${arg_LABELS}" ${arg_PROPERTIES})
  endforeach()
endfunction()
