# Compiler settings shared by every target.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()
# g++ 12 at -O3 (Release) reports overlapping copies inside std::string's operator+ ("+" + s), a
# false -Wrestrict that -O2 does not raise.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(QV_BOUNDS_CHECK OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(QV_BOUNDS_CHECK=1)
endif()
if(QV_SANITIZE)
  add_compile_options(-fsanitize=${QV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QV_SANITIZE})
  # The instrumentation hides initialisation from g++'s flow analysis: std::regex and std::function then
  # draw maybe-uninitialized warnings that the plain build, which keeps the warning, does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# qv_uninstrumented_sources(<file> ...)
# Integral kernels whose every bit the plain build's tests compare: the sanitizer tree compiles
# them without instrumentation. Each inlines whole kernels into its entry points (twice, with the
# AVX2 clones), which under ASan + UBSan took ten to twenty minutes a file; what calls them and
# what they return is still checked there. The thread sanitizer keeps them: races live there.
# The fuzz targets compile them plain too (QV_UNINSTRUMENTED_SOURCES): no reader's input drives a
# kernel, and their instrumented copies were the last objects of the whole build by ten minutes.
function(qv_uninstrumented_sources)
  if(QV_SANITIZE AND NOT QV_SANITIZE STREQUAL "thread")
    set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY COMPILE_OPTIONS
                 -fno-sanitize=all)
  endif()
  foreach(f IN LISTS ARGN)
    get_filename_component(f "${f}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QV_UNINSTRUMENTED_SOURCES ${f})
  endforeach()
endfunction()
