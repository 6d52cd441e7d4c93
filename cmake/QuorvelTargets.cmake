# Shared helpers for the project's targets.

set(QUORVEL_SANITIZE_SKIP "" CACHE STRING "Checks of those sanitizers left out, e.g. vptr")
option(QUORVEL_SANITIZE_CALLS "Address checks as calls, not inlined (faster to compile)" OFF)
if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=${QUORVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUORVEL_SANITIZE})
  if(QUORVEL_SANITIZE_SKIP)
    add_compile_options(-fno-sanitize=${QUORVEL_SANITIZE_SKIP})
    add_link_options(-fno-sanitize=${QUORVEL_SANITIZE_SKIP})
  endif()
  # The same checks as calls: less code for the compiler, a little more time at run time.
  if(QUORVEL_SANITIZE_CALLS AND QUORVEL_SANITIZE MATCHES "address")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options(--param=asan-instrumentation-with-call-threshold=0)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      add_compile_options("SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
    endif()
  endif()
  # gcc follows the instrumentation's added paths and takes libstdc++'s own members (a string in a
  # variant) for read before they are set; the normal build keeps this warning.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  # clang 14 cannot emit the function-type check in front of a coroutine's split parts.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QUORVEL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
if(QUORVEL_FUZZ)
  # The libraries carry the coverage the fuzzer steers by; only the targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings, include root and common definitions for one of our own targets.
function(quorvel_configure target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

# Collects the .cc files below the given folders (relative to the current source dir), skipping tests.
function(quorvel_collect out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cc)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "_test\\.cc$")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quorvel_add_library(name STATIC|SHARED DIRS dir... [FILES file...])
# A library of every .cc below DIRS; an empty one still builds, so later work only adds files.
function(quorvel_add_library name kind)
  cmake_parse_arguments(ARG "" "" "DIRS;FILES" ${ARGN})
  quorvel_collect(sources ${ARG_DIRS})
  list(APPEND sources ${ARG_FILES})
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cc)
    file(WRITE ${empty} "// intentionally empty\n")
    list(APPEND sources ${empty})
  endif()
  add_library(${name} ${kind} ${sources})
  quorvel_configure(${name})
endfunction()

# Build time. Tests are run, not stepped through: line tables keep backtraces and sanitizer reports
# readable at a quarter less compile time. CI builds everything that way (scripts/test).
option(QUORVEL_LINE_TABLES_ONLY "Debug info of line tables only, for the libraries too" OFF)
option(QUORVEL_PCH "Precompile the system headers most files read" ON)
set(quorvel_line_tables $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
if(QUORVEL_LINE_TABLES_ONLY)
  add_compile_options(${quorvel_line_tables})
endif()

# lld links the test programs in a fraction of the default linker's time (scripts/deps installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUORVEL_HAS_LLD)
if(QUORVEL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Test code: not optimised (the libraries it tests keep their level; -O1 on the tests' own code cost
# about a tenth more compile time), line tables only.
# gcc 12 takes std::string's inlined copies for out-of-bounds writes once <string> comes from a
# precompiled header (false -Warray-bounds and -Wstringop-overflow inside libstdc++); the libraries
# keep both checks.
# Test programs link as fixed-address executables: a position-independent one spends most of its
# start in the dynamic loader on millions of relative relocations once sanitizers instrument it
# (about half a second for each of the thousand-odd test processes a run starts).
function(quorvel_configure_test_code target)
  target_compile_options(${target} PRIVATE ${quorvel_line_tables} -O0 -Wno-array-bounds
    -Wno-stringop-overflow)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# Test programs (and, in scripts/test, the libraries) compile their files in batches, one
# translation unit each, so the headers and template code those files share are compiled once per
# batch instead of once per file. Two files of one target whose helpers share a name (anonymous
# namespaces, static functions) then fail with a redefinition or ambiguity error, or, worse, compile
# when the two only overload each other and a call may pick the other file's helper: keep such
# names apart, rename one, or give the file's helpers a namespace of its own
# (`namespace quorvel::testing::<file>`). A file that cannot share a batch gets the source property
# SKIP_UNITY_BUILD_INCLUSION (tests/CMakeLists.txt, app/CMakeLists.txt, with a comment why). A
# size of 1 compiles each file on its own.
set(QUORVEL_TEST_BATCH_SIZE 8 CACHE STRING "Test files compiled together in one translation unit")
# The libraries the same way, for builds made once from scratch (scripts/test, which takes larger
# batches of both); a developer's incremental build keeps one library file per unit, so an edit
# recompiles one file, not its batch.
set(QUORVEL_LIB_BATCH_SIZE 1 CACHE STRING "Library files compiled together in one translation unit")

# quorvel_batch(target [SIZE n]): n defaults to QUORVEL_TEST_BATCH_SIZE.
function(quorvel_batch target)
  cmake_parse_arguments(ARG "" "SIZE" "" ${ARGN})
  if(NOT DEFINED ARG_SIZE)
    set(ARG_SIZE ${QUORVEL_TEST_BATCH_SIZE})
  endif()
  if(ARG_SIZE GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${ARG_SIZE})
    # gcc warns of a type from an anonymous namespace inside a template instantiated from a
    # header unless the type comes from the main file, which a batched file never is.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

set(QUORVEL_PCH_STD_HEADERS
  <algorithm> <array> <chrono> <coroutine> <cstdint> <exception> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <unordered_map> <utility>
  <variant> <vector> <cmath> <deque> <limits> <ranges> <sstream> <tuple> <nlohmann/json.hpp>
  <sigc++/sigc++.h>)

# quorvel_precompile(target GROUP name HEADERS header...)
# The first target of a group builds the precompiled header, the others reuse it: every target of
# one group must compile with the same flags (position independence, sanitizers, level).
function(quorvel_precompile target)
  cmake_parse_arguments(ARG "" "GROUP" "HEADERS" ${ARGN})
  if(NOT QUORVEL_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY QUORVEL_PCH_OWNER_${ARG_GROUP})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${QUORVEL_PCH_STD_HEADERS} ${ARG_HEADERS})
    set_property(GLOBAL PROPERTY QUORVEL_PCH_OWNER_${ARG_GROUP} ${target})
  endif()
endfunction()
