# Runs a data tool into a fresh folder and fails unless what it writes is
# byte for byte the committed file.
#   cmake -DTOOL=... -DARGS="a;b" -DOUT_NAME=x -DCOMMITTED=... -DWORK=... -P check_current.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} ${ARGS} ${WORK}/${OUT_NAME} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${OUT_NAME} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what its tool builds now; rebuild it (see tools/) and commit it")
endif()
