# Read by CTest, with `program` set: registers one case per GoogleTest suite of the program, run as
# `program --gtest_filter=Suite.* --gtest_shuffle`.
if(NOT EXISTS "${program}")
  get_filename_component(name "${program}" NAME)
  add_test("${name}_NOT_BUILT" "${program}")
  return()
endif()
get_filename_component(directory "${program}" DIRECTORY)
execute_process(COMMAND "${program}" --gtest_list_tests
                WORKING_DIRECTORY "${directory}"
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program} could not list its tests (${result})")
endif()
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column; typed suites carry a comment after the dot.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    # Shuffled, so that a test depending on the order of the others shows; the seed is printed.
    add_test("${suite}" "${program}" "--gtest_filter=${suite}.*" "--gtest_shuffle")
    set_tests_properties("${suite}" PROPERTIES
      WORKING_DIRECTORY "${directory}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 900)
    # Two whole programs at once: alone, so their ports and cores are theirs.
    if(suite MATCHES "TwoPrograms$")
      set_tests_properties("${suite}" PROPERTIES RUN_SERIAL TRUE)
    endif()
  endif()
endforeach()
