# qv_add_gtest(<target> SOURCES ... [LIBS ...] [LABELS unit|e2e|gui])
# One GoogleTest executable; every TEST becomes its own CTest case with the given label.
include(GoogleTest)

# Test programs' own code is built at -O1 and from one precompiled GoogleTest header: about two
# thirds of the build's compile time was test sources (three times that under the sanitizers),
# and the header alone took 1.3 s of each. What the tests call is built as every library is;
# -O1 keeps IEEE arithmetic exact as -O2 does (no contraction, no fast math), so no result moves.
# Every test program is position-independent, as the Qt ones must be, so all can use one header.
set(QV_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
function(qv_test_pch_target)
  if(TARGET qv_test_pch)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/qv_test_pch.cpp "// The object the tests' precompiled header is made with.\n")
  add_library(qv_test_pch OBJECT ${CMAKE_BINARY_DIR}/qv_test_pch.cpp)
  target_link_libraries(qv_test_pch PRIVATE GTest::gtest)
  # An object library would get -fPIC; the header must be made as the programs are, -fPIE.
  target_compile_options(qv_test_pch PRIVATE -fPIE ${QV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(qv_test_pch PRIVATE <gtest/gtest.h>)
endfunction()

function(qv_add_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${target} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/thread_default.cpp)
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  qv_test_pch_target()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM qv_test_pch)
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
