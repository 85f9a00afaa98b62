# Runs a data tool into a scratch directory and fails unless what it builds is
# byte for byte the committed file. Used by the tests that keep our data
# files current: TOOL SOURCE OUT_DIR COMMITTED.
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
get_filename_component(name ${COMMITTED} NAME)
execute_process(COMMAND ${TOOL} ${SOURCE} ${OUT_DIR}/${name} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${SOURCE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/${name} ${COMMITTED}
                RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what ${TOOL} builds from ${SOURCE}; build it again")
endif()
