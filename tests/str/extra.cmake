# Misuses of the formatter's fronts do not compile, each with a message that
# names the fault. One test per case compiles tests/str/misuse/front_misuse.cpp
# with the case selected; "fine" proves the harness compiles what is right.
set(ke_misuse_src ${CMAKE_SOURCE_DIR}/tests/str/misuse/front_misuse.cpp)
function(ke_front_misuse case regex)
  add_test(NAME strfront.${case}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR}/include
            -DKE_CASE_${case} ${ke_misuse_src})
  set_tests_properties(strfront.${case} PROPERTIES COST ${KE_LONG_TEST_COST})
  if(regex STREQUAL "")
    return()
  endif()
  set_tests_properties(strfront.${case} PROPERTIES WILL_FAIL OFF PASS_REGULAR_EXPRESSION "${regex}")
endfunction()
ke_front_misuse(fine "")
ke_front_misuse(too_few_arguments "StrFmt_error_more_directives_than_arguments")
ke_front_misuse(too_many_arguments "StrFmt_error_more_arguments_than_directives")
ke_front_misuse(text_for_a_number "StrFmt_error_integer_directive_needs_an_integer_argument")
ke_front_misuse(number_for_a_text "StrFmt_error_s_directive_needs_a_text_argument")
ke_front_misuse(integer_for_a_float "StrFmt_error_float_directive_needs_a_floating_point_argument")
ke_front_misuse(array_above_the_limit "a buffer above 32767 bytes")
ke_front_misuse(pointer_without_a_size "no matching function for call to.*StrFmt")
