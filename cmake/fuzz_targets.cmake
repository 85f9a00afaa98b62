# PLIM_FUZZ_TARGETS: the names in fuzz/targets.txt, the one list of fuzz
# targets (the Makefile reads it too, for each target's longest input).
# Included where the targets are built: fuzz/targets and tests/system/malformed.
set(PLIM_FUZZ_TARGETS_FILE ${CMAKE_SOURCE_DIR}/fuzz/targets.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLIM_FUZZ_TARGETS_FILE})
file(STRINGS ${PLIM_FUZZ_TARGETS_FILE} plim_fuzz_lines REGEX "^[a-z_]+[ \t]")
set(PLIM_FUZZ_TARGETS)
foreach(line ${plim_fuzz_lines})
  string(REGEX REPLACE "^([a-z_]+).*" "\\1" name "${line}")
  list(APPEND PLIM_FUZZ_TARGETS ${name})
endforeach()
if(NOT PLIM_FUZZ_TARGETS)
  message(FATAL_ERROR "no fuzz target named in ${PLIM_FUZZ_TARGETS_FILE}")
endif()
