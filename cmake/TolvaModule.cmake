# One library target per module folder. Sources are found by glob so that a new file needs no
# CMake edit; CONFIGURE_DEPENDS re-runs the glob when files are added.
function(tolva_module name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A module whose code has not come yet: the target exists so that others can name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  tolva_precompile(${name})
  tolva_unity(${name})
endfunction()

# Sources compiled in batches: the test trees build every module twice, and most of a small source's
# compile time is its headers. Helpers in anonymous namespaces must then be unique within a module.
function(tolva_unity target)
  if(TOLVA_UNITY_MODULES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

set(TOLVA_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Common headers parsed once per target (see cmake/pch/Precompiled.h).
function(tolva_precompile target)
  if(TOLVA_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/pch/Precompiled.h")
  endif()
endfunction()

# Flags of the test code itself (the test programs and TestSupport, whose precompiled header they share).
# Under ThreadSanitizer the modules are optimised so that the instrumented code the tests drive runs fast;
# the tests' own code compiles unoptimised, in three quarters of the time.
function(tolva_test_code target)
  if(TOLVA_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# One test program per module folder under tests/, each of its suites a CTest case.
# NO_MODULE: the folder tests no module of its own name; EXCLUDE: sources under it that belong to another
# program.
function(tolva_tests module)
  cmake_parse_arguments(ARG "NO_MODULE" "EXCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${module}Tests ${sources})
  if(NOT ARG_NO_MODULE)
    target_link_libraries(${module}Tests PRIVATE ${module})
  endif()
  target_link_libraries(${module}Tests PRIVATE TestSupport ${ARG_LIBS})
  target_compile_definitions(${module}Tests PRIVATE TOLVA_PRECOMPILE_GTEST)
  tolva_test_code(${module}Tests)
  if(TOLVA_UNITY_TESTS)
    # Ten to a unit: a tenth less than six, most of it the inline and template code each unit emits again.
    set_target_properties(${module}Tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 10)
    # Each test source keeps its fixtures in an anonymous namespace; included into a batch, GCC takes the
    # source for a header and warns about every test derived from such a fixture.
    target_compile_options(${module}Tests PRIVATE -Wno-subobject-linkage)
  endif()
  if(TOLVA_PRECOMPILED_HEADERS)
    # One precompiled header serves every test program: each is a few hundred megabytes.
    target_precompile_headers(${module}Tests REUSE_FROM TestSupport)
  endif()
  if(TOLVA_CTEST_EACH_TEST)
    gtest_discover_tests(${module}Tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      # One variable only: a list here loses all but its first element on its way through discovery,
      # so the sanitizer options come from scripts/test.
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 TIMEOUT 120)
    return()
  endif()
  # One CTest case per suite, read from the program when CTest starts: a sanitizer build spends up to
  # a second starting a program, which per test case was minutes of CI.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${module}Tests_suites.cmake")
  file(GENERATE OUTPUT "${suites_file}" CONTENT
       "set(program \"$<TARGET_FILE:${module}Tests>\")\ninclude(\"${TOLVA_CMAKE_DIR}/TestSuites.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()
