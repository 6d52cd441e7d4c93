# Shared helpers for the project's targets.

if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=${QUORVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUORVEL_SANITIZE})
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
