# qv_add_gtest(<target> SOURCES ... [LIBS ...] [LABELS unit|e2e|gui])
# One GoogleTest executable; every TEST becomes its own CTest case with the given label.
include(GoogleTest)
function(qv_add_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${target} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/thread_default.cpp)
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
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
