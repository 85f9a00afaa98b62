# The layers point one way, one folder a layer:
#   platform <- fenwy <- editor <- shell, and records (on platform alone)
#   under the editor; plimtool is a client of records and platform alone.
# Inside platform/ the rooms point one way too:
#   host/ <- pc/ <- dos/ <- backends/
# Reads every #include under ROOT's layer folders and beside them (tests/,
# tools/, bench/, fuzz/) and fails, naming file and line, on each one that
# points the wrong way:
#   * a layer folder includes only from itself and the folders it rests on
#     (the table below), with no file excepted;
#   * a platform room includes only from itself and the rooms below it, so
#     that pc/ and dos/ never include a backend; a backend includes no other
#     backend, and what the backends share (the top of backends/) none;
#   * only the mains (shell/main_*.cpp) and the backends include a backend;
#   * only the mains (and the entry itself) include the entry;
#   * no core file (all but the backends and the mains) includes the library
#     a backend is built on; plimtool's PNG export alone uses libpng;
#   * records/, editor/ and plimtool/ call no file function of the OS's own:
#     the host's files (platform/host/host_file.h) open, lock and write.
# Tests, tools, benchmarks and fuzz targets stand beside the layers: they may
# use a backend, but not the entry.
# With CHECK_MARKS set, ROOT is a tree that breaks each rule: every include
# there that must be refused ends in `// wrong way: WORDS`, WORDS a piece of
# the reason the check gives. The run then fails unless exactly those
# includes are refused, each for its reason, so that a rule which stopped
# seeing, or one that refuses too much, is caught too.
cmake_minimum_required(VERSION 3.22)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> [-DCHECK_MARKS=ON] -P check_layers.cmake")
endif()

# The libraries the backends are built on.
set(backend_libraries png.h SDL.h SDL2/SDL.h emscripten.h)
set(mains shell/main_sdl.cpp shell/main_headless.cpp shell/main_web.cpp)
# plimtool's picture export writes PNG files with libpng, as no core file may.
set(png_writers plimtool/archives.cpp)
# The OS's file calls, for the platform alone.
set(posix_file_headers fcntl.h unistd.h sys/file.h)
set(no_posix_files records editor plimtool)

# Each layer folder, and the folders it may include from besides itself.
set(layers platform fenwy records editor shell plimtool)
set(rests_on_platform "")
set(rests_on_fenwy platform)
set(rests_on_records platform)
set(rests_on_editor platform fenwy records)
set(rests_on_shell platform fenwy records editor)
set(rests_on_plimtool platform records)

# Each platform room, and the rooms it may include from besides itself.
set(rooms host pc dos backends)
set(room_rests_on_host "")
set(room_rests_on_pc host)
set(room_rests_on_dos host pc)
set(room_rests_on_backends host pc dos)

set(refused 0)
set(report "")

# The room of a path under platform/ (host, pc, dos, backends), and for one
# under platform/backends/ the backend's folder (empty at the top).
function(room_of path room_var backend_var)
  set(room "")
  set(backend "")
  if(path MATCHES "^platform/([^/]+)/(.*)$")
    set(room ${CMAKE_MATCH_1})
    if(room STREQUAL "backends" AND CMAKE_MATCH_2 MATCHES "^([^/]+)/")
      set(backend ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${room_var} "${room}" PARENT_SCOPE)
  set(${backend_var} "${backend}" PARENT_SCOPE)
endfunction()

# Appends a refusal when INCLUDE, seen in FILE, is not allowed there, and
# leaves the reason (or nothing) in `why`.
function(check file line include)
  set(why "")
  string(REGEX MATCH "^[^/]+" file_folder "${file}")
  string(REGEX MATCH "^[^/]+/" include_folder "${include}")
  string(REGEX REPLACE "/$" "" include_folder "${include_folder}")
  room_of("${file}" file_room file_backend)
  room_of("${include}" include_room include_backend)
  set(in_layers FALSE)
  if(file_folder IN_LIST layers)
    set(in_layers TRUE)
  endif()
  set(is_backend FALSE)
  if(file_room STREQUAL "backends")
    set(is_backend TRUE)
  endif()

  if(in_layers AND include_folder IN_LIST layers
     AND NOT include_folder STREQUAL file_folder AND NOT include_folder IN_LIST rests_on_${file_folder})
    if(rests_on_${file_folder})
      string(REPLACE ";" "/, " allowed "${rests_on_${file_folder}}")
      set(why "${file_folder}/ includes from ${allowed}/ and itself alone")
    else()
      set(why "${file_folder}/ includes nothing above it")
    endif()
  elseif(file_room IN_LIST rooms AND include_room IN_LIST rooms AND NOT include_room STREQUAL file_room
         AND NOT include_room IN_LIST room_rests_on_${file_room})
    if(room_rests_on_${file_room})
      string(REPLACE ";" "/, platform/" allowed "${room_rests_on_${file_room}}")
      set(why "platform/${file_room}/ includes from platform/${allowed}/ and itself alone")
    else()
      set(why "platform/${file_room}/ includes nothing of the other rooms")
    endif()
  elseif(is_backend AND include_backend AND NOT include_backend STREQUAL file_backend)
    if(file_backend)
      set(why "a backend includes no other backend")
    else()
      set(why "what the backends share includes no backend")
    endif()
  elseif(in_layers AND include_room STREQUAL "backends" AND NOT is_backend AND NOT file IN_LIST mains)
    set(why "only the mains and the backends include a backend")
  elseif(include STREQUAL "shell/entry.h" AND NOT file IN_LIST mains
         AND NOT file STREQUAL "shell/entry.cpp")
    set(why "only the mains include shell/entry.h")
  elseif(in_layers AND include IN_LIST backend_libraries AND NOT is_backend AND NOT file IN_LIST mains
         AND NOT (include STREQUAL "png.h" AND file IN_LIST png_writers))
    set(why "a core file includes no backend's library")
  endif()
  if(NOT why AND include IN_LIST posix_file_headers AND file_folder IN_LIST no_posix_files)
    set(why "${file_folder}/ leaves the OS's file calls to platform/host/host_file.h")
  endif()
  if(why)
    math(EXPR n "${refused} + 1")
    set(refused ${n} PARENT_SCOPE)
    set(report "${report}  ${file}:${line}: #include ${include}: ${why}\n" PARENT_SCOPE)
  endif()
  set(why "${why}" PARENT_SCOPE)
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

set(marked 0)
set(misread "")
foreach(file ${files})
  file(STRINGS ${ROOT}/${file} lines)
  set(number 0)
  foreach(text IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(text MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      check(${file} ${number} ${CMAKE_MATCH_1})
      set(mark "")
      if(CHECK_MARKS AND text MATCHES "//[ \t]*wrong way:[ \t]*(.*[^ \t])[ \t]*$")
        set(mark "${CMAKE_MATCH_1}")
        math(EXPR marked "${marked} + 1")
      endif()
      if(CHECK_MARKS)
        if(mark AND NOT why)
          set(misread "${misread}  ${file}:${number}: let through, but must be refused: ${mark}\n")
        elseif(why AND NOT mark)
          set(misread "${misread}  ${file}:${number}: refused, but allowed: ${why}\n")
        elseif(mark)
          string(FIND "${why}" "${mark}" at)
          if(at EQUAL -1)
            set(misread "${misread}  ${file}:${number}: refused as \"${why}\", not as \"${mark}\"\n")
          endif()
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(CHECK_MARKS)
  if(marked EQUAL 0)
    message(FATAL_ERROR "no include under ${ROOT} is marked `// wrong way:`")
  endif()
  if(misread)
    message(FATAL_ERROR "the check misreads the wrong-way tree:\n${misread}")
  endif()
  message(STATUS "${refused} refused includes, each as marked")
elseif(refused GREATER 0)
  message(FATAL_ERROR "${refused} includes point the wrong way:\n${report}")
else()
  message(STATUS "${file_count} files, every include points one way")
endif()
