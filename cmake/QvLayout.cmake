# The build tree mirrors the installed tree, so tests run programs exactly as installed:
#   <root>/bin/                      the application QuorvelFE and its tools (RUNTIME_OUTPUT_DIRECTORY
#                                    ${QV_BIN_DIR}); they find SharedSupport/ and Resources/ beside bin/
#   <root>/SharedSupport/            job monitor, runners and qv_arch
#   <root>/SharedSupport/<arch>/     back ends
#   <root>/SharedSupport/params/     parameter files;  <root>/SharedSupport/basis  the basis file
#   <root>/Resources/                the reaction-template database
# The runners read <root>/Info.plist (the bundle identifier, their preference domain) when an
# installation puts it there; the build does not, so they use the default domain.
set(QV_BUILD_ROOT ${CMAKE_BINARY_DIR}/root)
# <arch> is the code the processor probe (qv_arch) reports on the build host, so the molecule
# runner finds its back ends without being told; hosts without one keep the system's name.
try_run(QV_ARCH_RUN QV_ARCH_COMPILED
  SOURCES ${CMAKE_SOURCE_DIR}/programs/qv_arch/configure_probe.cpp
          ${CMAKE_SOURCE_DIR}/jobs/hostinfo/src/cpu_probe.cpp
  CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_SOURCE_DIR}/jobs/hostinfo/include"
  CXX_STANDARD 20
  COMPILE_OUTPUT_VARIABLE QV_ARCH_COMPILE_LOG
  RUN_OUTPUT_VARIABLE QV_ARCH_PROBED)
if(NOT QV_ARCH_COMPILED)
  # qv_arch would report a folder the build did not make: the runners would find no back end.
  message(FATAL_ERROR "The processor probe does not compile:\n${QV_ARCH_COMPILE_LOG}")
endif()
if(QV_ARCH_COMPILED AND QV_ARCH_RUN EQUAL 0 AND QV_ARCH_PROBED MATCHES "^[A-Za-z0-9_]+$")
  set(QV_ARCH ${QV_ARCH_PROBED})
else()
  set(QV_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(QV_BIN_DIR ${QV_BUILD_ROOT}/bin)
set(QV_BACKEND_DIR ${QV_BUILD_ROOT}/SharedSupport/${QV_ARCH})
set(QV_PARAMS_DIR ${QV_BUILD_ROOT}/SharedSupport/params)
file(MAKE_DIRECTORY ${QV_BIN_DIR} ${QV_BACKEND_DIR} ${QV_PARAMS_DIR})

# qv_add_backend(<name> SOURCES ... LIBS ...): a back-end program in SharedSupport/<arch>.
function(qv_add_backend name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_BACKEND_DIR})
endfunction()

# qv_add_support_program(<name> SOURCES ... LIBS ...): a job program in SharedSupport/ (the job
# monitor and the runners), beside the <arch> folder of the back ends it starts.
set(QV_SUPPORT_DIR ${QV_BUILD_ROOT}/SharedSupport)
function(qv_add_support_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_SUPPORT_DIR})
endfunction()
