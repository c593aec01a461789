# How every target of the tree is made: the warning set, warnings as errors
# when asked, and the sanitizer or fuzzer instrumentation of the build.

function(ladder_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${LADDER_WERROR}>:-Werror>)
    # GCC 12 at -O3 reports -Wrestrict inside std::string's operator+ where
    # nothing overlaps (GCC bug 105651); later releases have it mended.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${LADDER_WERROR}>:/WX>)
  endif()
  if(LADDER_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(LADDER_FUZZ)
    # Narrowing conversions are checked too: node and index arithmetic must never wrap.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined,implicit-integer-truncation
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,implicit-integer-truncation)
  endif()
endfunction()

# ladder_library(name sources... [LINK libs...]): a library of the tree, its
# headers found from the source root ("runtime/real48.h").
function(ladder_library name)
  cmake_parse_arguments(L "" "" "LINK" ${ARGN})
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${L_LINK})
  ladder_warnings(${name})
endfunction()

# ladder_program(name sources... [LINK libs...]): an installed program. On
# Windows it carries its manifest (UTF-8, long paths) and its version.
function(ladder_program name)
  cmake_parse_arguments(P "" "" "LINK" ${ARGN})
  set(resources)
  if(WIN32)
    set(LADDER_PROGRAM ${name})
    set(LADDER_PROGRAM_DESCRIPTION "${name}: ${PROJECT_DESCRIPTION}")
    set(LADDER_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/program.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  endif()
  add_executable(${name} ${P_UNPARSED_ARGUMENTS} ${resources})
  target_link_libraries(${name} PRIVATE ${P_LINK})
  ladder_warnings(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# A library's or program's target takes the shared precompiled standard
# headers; a source compiled with flags of its own opts out (SKIP_PRECOMPILE_HEADERS).
function(ladder_shared_headers target)
  if(LADDER_SHARED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ladder_pch)
  endif()
endfunction()

# The tests' own code is optimised for compiling fast; what they test is
# built as the build type says. GCC's -Og compiles about as fast as its -O0
# and runs faster; clang's -Og is its -O1, whose optimiser takes half of a
# test's compile time and gives the tests little back.
function(ladder_test_flags target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Og)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# ladder_test(name sources... LIBS libs... [LABELS labels...] [COST seconds]):
# a GoogleTest program run by ctest. COST, the program's longest test in
# seconds, lets ctest start the long tests first in a build that has no
# timings of its own yet, so that the cores finish together.
function(ladder_test name)
  if(NOT LADDER_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "COST" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ladder_testing GTest::gtest_main)
  ladder_warnings(${name})
  ladder_test_flags(${name})
  target_precompile_headers(${name} REUSE_FROM ladder_test_pch)
  # A cross build lists its tests when ctest runs, under the emulator that
  # ctest's own set-up has started, not at every link. Every test has a
  # time limit, so that a hang fails in minutes and names itself; the
  # longest test takes some 10 s here, and several times that under Wine.
  set(properties TIMEOUT 300)
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_COST)
    list(APPEND properties COST ${T_COST})
  endif()
  list(PREPEND properties PROPERTIES)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${properties})
  endif()
endfunction()

# The one version every program reports.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${PROJECT_BINARY_DIR}/generated/ladder_version.h @ONLY)
add_library(ladder_version INTERFACE)
target_include_directories(ladder_version INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
