# One static library per module, so that a module under construction only
# breaks the targets that need it.
function(ov_library name)
  cmake_parse_arguments(A "" "" "GLOBS;DEPS" ${ARGN})
  set(files)
  foreach(g IN LISTS A_GLOBS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${g}")
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX ".*/cli/Main\\.cpp$")
  if(NOT files)
    # An empty module still has to be a target others can link.
    set(files "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# A GoogleTest executable for one folder of tests/.
function(ov_test dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT files)
    return()
  endif()
  string(REPLACE "/" "_" tname "test_${dir}")
  add_executable(${tname} ${files})
  target_link_libraries(${tname} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${tname} PRIVATE
    ORVALIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVALIN_BINARY="$<TARGET_FILE:orvalin>")
  # Only the end-to-end tests run the binary; unit tests must not wait for it.
  if(dir STREQUAL "e2e")
    add_dependencies(${tname} orvalin)
  endif()
  gtest_discover_tests(${tname} WORKING_DIRECTORY "${PROJECT_BINARY_DIR}" DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${dir}")
endfunction()
