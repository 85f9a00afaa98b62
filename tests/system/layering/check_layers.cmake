# The layers point one way, one folder a layer:
#   platform <- fenwy <- editor <- shell, and records (on platform alone)
#   under the editor; plimtool is a client of records and platform alone.
# Reads every #include under ROOT's layer folders and beside them (tests/,
# tools/, bench/, fuzz/) and fails, naming file and line, on each one that
# points the wrong way:
#   * a layer folder includes only from itself and the folders it rests on
#     (the table below), with no file excepted;
#   * only the mains (and the entry itself) include the entry;
#   * no core file (all but the backends and the mains) includes a backend's
#     header or the library a backend is built on; plimtool's PNG export alone
#     uses libpng.
# With EXPECT set, the run instead checks that exactly that many includes are
# refused, so that a rule which stopped seeing anything is caught too.
cmake_minimum_required(VERSION 3.22)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> [-DEXPECT=<n>] -P check_layers.cmake")
endif()

set(backends platform/backends/headless/host_headless.cpp platform/backends/headless/host_headless.h platform/backends/sdl/host_sdl.cpp platform/backends/sdl/host_sdl.h
    platform/backends/web/host_web.cpp platform/backends/web/host_web.h)
set(backend_headers platform/backends/headless/host_headless.h platform/backends/sdl/host_sdl.h platform/backends/web/host_web.h png.h SDL.h SDL2/SDL.h
    emscripten.h)
set(mains shell/main_sdl.cpp shell/main_headless.cpp shell/main_web.cpp)
# plimtool's picture export writes PNG files with libpng, as no core file may.
set(png_writers plimtool/archives.cpp)

# Each layer folder, and the folders it may include from besides itself.
set(layers platform fenwy records editor shell plimtool)
set(rests_on_platform "")
set(rests_on_fenwy platform)
set(rests_on_records platform)
set(rests_on_editor platform fenwy records)
set(rests_on_shell platform fenwy records editor)
set(rests_on_plimtool platform records)

set(refused 0)
set(report "")

# Appends a refusal when INCLUDE, seen in FILE, is not allowed there.
function(check file line include)
  set(why "")
  string(REGEX MATCH "^[^/]+" file_folder "${file}")
  string(REGEX MATCH "^[^/]+/" include_folder "${include}")
  string(REGEX REPLACE "/$" "" include_folder "${include_folder}")
  if(file_folder IN_LIST layers AND include_folder IN_LIST layers
     AND NOT include_folder STREQUAL file_folder AND NOT include_folder IN_LIST rests_on_${file_folder})
    if(rests_on_${file_folder})
      string(REPLACE ";" "/, " allowed "${rests_on_${file_folder}}")
      set(why "${file_folder}/ includes from ${allowed}/ and itself alone")
    else()
      set(why "${file_folder}/ includes nothing above it")
    endif()
  elseif(include STREQUAL "shell/entry.h" AND NOT file IN_LIST mains
         AND NOT file STREQUAL "shell/entry.cpp")
    set(why "only the mains include shell/entry.h")
  endif()
  if(NOT why AND include IN_LIST backend_headers AND file MATCHES "^(platform|fenwy|records|editor|shell|plimtool)/"
     AND NOT file IN_LIST backends AND NOT file IN_LIST mains
     AND NOT (include STREQUAL "png.h" AND file IN_LIST png_writers))
    set(why "a core file includes no backend's header")
  endif()
  if(why)
    math(EXPR n "${refused} + 1")
    set(refused ${n} PARENT_SCOPE)
    set(report "${report}  ${file}:${line}: #include ${include}: ${why}\n" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/platform/* ${ROOT}/fenwy/* ${ROOT}/records/* ${ROOT}/editor/* ${ROOT}/shell/* ${ROOT}/plimtool/*
     ${ROOT}/tests/* ${ROOT}/tools/* ${ROOT}/bench/* ${ROOT}/fuzz/*)
list(FILTER files INCLUDE REGEX "\\.(cpp|h)$")
list(FILTER files EXCLUDE REGEX "^tests/system/layering/")   # the wrong-way tree below
list(SORT files)
list(LENGTH files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "no sources under ${ROOT}")
endif()

foreach(file ${files})
  file(STRINGS ${ROOT}/${file} lines)
  set(number 0)
  foreach(text IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(text MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      check(${file} ${number} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

if(DEFINED EXPECT)
  if(NOT refused EQUAL EXPECT)
    message(FATAL_ERROR "expected ${EXPECT} refused includes, found ${refused}:\n${report}")
  endif()
  message(STATUS "${refused} refused includes, as expected")
elseif(refused GREATER 0)
  message(FATAL_ERROR "${refused} includes point the wrong way:\n${report}")
else()
  message(STATUS "${file_count} files, every include points one way")
endif()
