# Precompiled headers: a module's heavy headers (its own templates,
# GoogleTest, the standard library) are parsed once per target instead of
# once per compile. With unity builds a target is a few compiles, so this
# pays only where a target has many (the grammar, the tree) or where one
# header serves many targets (the tests' GoogleTest one).
# PCH lists a target's headers: <system> names or paths below src/.
set(OV_STD_PCH <algorithm> <filesystem> <functional> <map> <memory> <optional> <set> <string>
  <string_view> <utility> <vector>)
function(ov_precompile target)
  if(NOT ORVALIN_PCH OR NOT ARGN)
    return()
  endif()
  set(headers)
  foreach(h IN LISTS ARGN)
    if(h MATCHES "^<")
      list(APPEND headers "${h}")
    else()
      list(APPEND headers "${PROJECT_SOURCE_DIR}/src/${h}")
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Unity builds: a target's files compile in batches, each batch one compile
# that includes them all, so the headers and the template instances the files
# share are parsed and compiled once per batch instead of once per file (a
# third of a clean build's CPU). Names local to a file (anonymous namespaces,
# statics) must then be unique within its target; a file that cannot be made
# so gets SKIP_UNITY_BUILD_INCLUSION. UNITY sets a target's batch size: small
# where the files are heavy, so that no compile needs much over half a GB or
# holds up a parallel build.
option(ORVALIN_UNITY "Compile each target's files in batches (unity build)" ON)
set(OV_UNITY_BATCH 8)
# Test folders in batches of five: a test file's GoogleTest code is heavy, and
# the last compiles of a clean build are test batches, which should be short.
set(OV_TEST_UNITY_BATCH 5)
# The engine's rule templates make each grammar file heavy already.
set(OV_UNITY_BATCH_ov_grammar 3)
function(ov_unity target batch)
  if(NOT batch)
    set(batch ${OV_UNITY_BATCH})
    if(DEFINED OV_UNITY_BATCH_${target})
      set(batch ${OV_UNITY_BATCH_${target}})
    endif()
  endif()
  if(ORVALIN_UNITY AND batch GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# One static library per folder, so that a module under construction only
# breaks the targets that need it. SOURCES names the folder's files; a folder
# of headers alone (no SOURCES) is an interface library.
function(ov_library name)
  cmake_parse_arguments(A "" "UNITY" "SOURCES;DEPS;PCH" ${ARGN})
  if(NOT A_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  set(files)
  foreach(f IN LISTS A_SOURCES)
    list(APPEND files "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORVALIN_SRC_FILES ${files})
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  ov_precompile(${name} ${A_PCH})
  ov_unity(${name} "${A_UNITY}")
endfunction()

# Records sources built outside ov_library (an executable's main file).
function(ov_claim_sources)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL APPEND PROPERTY ORVALIN_SRC_FILES "${abs}")
  endforeach()
endfunction()

# Fails the configure step when a .cpp file under src/ is in no target (its
# folder's CMakeLists.txt does not list it) or in two of them.
function(ov_check_sources)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.cpp")
  get_property(claimed GLOBAL PROPERTY ORVALIN_SRC_FILES)
  set(problems)
  foreach(f IN LISTS all)
    set(n 0)
    foreach(c IN LISTS claimed)
      if(c STREQUAL f)
        math(EXPR n "${n} + 1")
      endif()
    endforeach()
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
    if(n EQUAL 0)
      list(APPEND problems "  ${rel}: in no library")
    elseif(n GREATER 1)
      list(APPEND problems "  ${rel}: in ${n} libraries")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "Each source under src/ must belong to exactly one library; "
                        "list it in its folder's CMakeLists.txt:\n${text}")
  endif()
endfunction()

# Test files are compiled for a quick build, not for speed: unoptimized in
# every build type (the code under test keeps its full optimization; -O0
# takes a fifth less than -O1 and the tests run as fast), and in
# RelWithDebInfo line tables only (-g1), enough for a backtrace. Debug
# builds (the ASan tree) keep their own options.
function(ov_test_options target)
  target_compile_options(${target} PRIVATE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0> $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# The definitions every test file is compiled with.
function(ov_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    ORVALIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVALIN_BINARY="$<TARGET_FILE:orvalin>")
endfunction()

# The precompiled header of the test folders that have none of their own:
# GoogleTest and the standard headers, built once with the test files' own
# options so that every such folder can use it.
function(ov_test_common_pch)
  if(NOT ORVALIN_PCH)
    return()
  endif()
  add_library(ov_test_pch OBJECT "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  target_link_libraries(ov_test_pch PUBLIC ov_cutil GTest::gtest GTest::gmock)
  ov_test_definitions(ov_test_pch)
  ov_test_options(ov_test_pch)
  ov_precompile(ov_test_pch ${ARGN})
endfunction()

# A GoogleTest executable for one folder of tests/. PCH lists the folder's
# own precompiled headers (with GoogleTest's); without it the folder uses the
# common one.
function(ov_test dir)
  cmake_parse_arguments(A "" "UNITY" "DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT files)
    return()
  endif()
  string(REPLACE "/" "_" tname "test_${dir}")
  # The files compile in a target of their own, so that a test executable
  # that waits for the binary (below) does not hold back its compiles.
  add_library(${tname}_objects OBJECT ${files})
  target_link_libraries(${tname}_objects PUBLIC ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  ov_test_definitions(${tname}_objects)
  ov_test_options(${tname}_objects)
  if(NOT A_UNITY)
    set(A_UNITY ${OV_TEST_UNITY_BATCH})
  endif()
  ov_unity(${tname}_objects "${A_UNITY}")
  if(A_PCH)
    ov_precompile(${tname}_objects ${A_PCH})
  elseif(TARGET ov_test_pch)
    target_precompile_headers(${tname}_objects REUSE_FROM ov_test_pch)
  endif()
  add_executable(${tname})
  target_link_libraries(${tname} PRIVATE ${tname}_objects)
  # Only the end-to-end tests run the binary; unit tests must not wait for it.
  if(dir STREQUAL "e2e")
    add_dependencies(${tname} orvalin)
  endif()
  gtest_discover_tests(${tname} WORKING_DIRECTORY "${PROJECT_BINARY_DIR}" DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${dir}")
endfunction()
