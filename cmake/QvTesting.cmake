# qv_add_gtest(<target> SOURCES ... [LIBS ...] [LABELS unit|e2e|gui])
# One GoogleTest executable; every TEST becomes its own CTest case with the given label.
include(GoogleTest)

# Test programs' own code is built at -O1 and from one precompiled GoogleTest header: about two
# thirds of the build's compile time was test sources (three times that under the sanitizers),
# and the header alone took 1.3 s of each. What the tests call is built as every library is;
# -O1 keeps IEEE arithmetic exact as -O2 does (no contraction, no fast math), so no result moves.
# At -O1 g++ 12 takes the inlined string concatenations of test bodies for overruns (its known
# false -Warray-bounds and -Wstringop-overflow/-overread, and under the sanitizers
# -Wformat-truncation on snprintf of small ints); the libraries keep the warnings, and the sanitizer run checks the tests'
# bounds as they run. Every test object is -fPIC, as Qt's must be, so all share one header.
set(QV_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1> -fPIC)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QV_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-Wno-array-bounds>
       $<$<CONFIG:RelWithDebInfo,Release>:-Wno-stringop-overflow>
       $<$<CONFIG:RelWithDebInfo,Release>:-Wno-stringop-overread>
       $<$<CONFIG:RelWithDebInfo,Release>:-Wno-format-truncation>)
endif()
# The header is made once per kind of test program: OpenMP defines _OPENMP, which the header reads.
function(qv_test_pch_target name)
  if(TARGET ${name})
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/${name}.cpp "// The object the tests' precompiled header is made with.\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE GTest::gtest ${ARGN})
  target_compile_options(${name} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
endfunction()

function(qv_add_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${target} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/thread_default.cpp)
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  if("OpenMP::OpenMP_CXX" IN_LIST A_LIBS)
    qv_test_pch_target(qv_test_pch_openmp OpenMP::OpenMP_CXX)
    set(pch qv_test_pch_openmp)
  else()
    qv_test_pch_target(qv_test_pch)
    set(pch qv_test_pch)
  endif()
  target_compile_options(${target} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM ${pch})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    # One value per property: a ';' inside a property value would split the PROPERTIES list.
    PROPERTIES LABELS "${A_LABELS}"
               ENVIRONMENT "QV_BUILD_ROOT=${QV_BUILD_ROOT}"
               ENVIRONMENT_MODIFICATION "QV_SOURCE_ROOT=set:${CMAKE_SOURCE_DIR}")
endfunction()

# qv_gui_test_main(<target> [GL])
# Gives a window test its main (private X server, one application object); GL for tests that
# draw with OpenGL.
function(qv_gui_test_main target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/src/gui_test_main.cpp)
  target_compile_definitions(${target} PRIVATE QV_GUI_RUN="${CMAKE_SOURCE_DIR}/tests/support/bin/gui-run")
  if("GL" IN_LIST ARGN)
    target_compile_definitions(${target} PRIVATE QV_GUI_TEST_GL=1)
  endif()
endfunction()

# qv_add_font_check(<target> <gtest filter>)
# The target's picture tests once more as on a chemist's machine, where more fonts are installed
# and "Helvetica" or "Arial" resolve to other faces (tests/support/bin/under-more-fonts): their
# text must still be drawn as in the stored pictures. Labelled gui, so it runs once per CI run.
function(qv_add_font_check target filter)
  set(name PicturesUnderMoreFonts.${target})
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/support/bin/under-more-fonts $<TARGET_FILE:${target}> --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS gui ENVIRONMENT "QV_BUILD_ROOT=${QV_BUILD_ROOT}"
                                          ENVIRONMENT_MODIFICATION "QV_SOURCE_ROOT=set:${CMAKE_SOURCE_DIR}")
endfunction()
