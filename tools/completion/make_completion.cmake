# Makes plimtool's bash completion from the tool itself: its commands and
# each command's options as its --help lists them, the record and field names
# from the records' tables (plim_completion_names), then the completion's
# logic (plimtool.bash.in). Run at build time, so nothing in it can go stale.
#   cmake -DPLIMTOOL=... -DNAMES=... -DBODY=plimtool.bash.in -DOUT=... -P make_completion.cmake
# In a sanitizer build the tool is asked only for its help; a report about
# memory held at exit is no reason to fail the build.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

function(run_help out)
  execute_process(COMMAND ${PLIMTOOL} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "plimtool ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The subcommands a help text lists, in its order.
function(subcommands_of text out)
  set(list "")
  string(FIND "${text}" "Subcommands:" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${text}" ${at} -1 tail)
    string(REGEX MATCHALL "\n  [a-z][a-z_-]*" found "${tail}")
    foreach(item ${found})
      string(STRIP "${item}" item)
      list(APPEND list ${item})
    endforeach()
  endif()
  set(${out} ${list} PARENT_SCOPE)
endfunction()

# The long options a help text lists under Options.
function(options_of text out)
  set(list "")
  string(REGEX MATCHALL "\n  (-[a-z],)?--[a-z][a-z-]*" found "${text}")
  foreach(item ${found})
    string(REGEX REPLACE ".*(--[a-z-]+)$" "\\1" item "${item}")
    list(APPEND list ${item})
  endforeach()
  set(${out} ${list} PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${NAMES} OUTPUT_VARIABLE names RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAMES} failed (${rc})")
endif()

run_help(top)
subcommands_of("${top}" commands)
options_of("${top}" top_options)
string(REPLACE ";" " " words "${commands}")
string(REPLACE ";" " " top_words "${top_options}")
set(tables "_plimtool_commands=\"${words}\"\n_plimtool_top_options=\"${top_words}\"\n")
string(APPEND tables "declare -gA _plimtool_options=()\ndeclare -gA _plimtool_subcommands=()\n")
foreach(command ${commands})
  run_help(help ${command})
  options_of("${help}" options)
  string(REPLACE ";" " " options "${options}")
  string(APPEND tables "_plimtool_options[${command}]=\"${options}\"\n")
  subcommands_of("${help}" subs)
  if(subs)
    string(REPLACE ";" " " sub_words "${subs}")
    string(APPEND tables "_plimtool_subcommands[${command}]=\"${sub_words}\"\n")
    foreach(sub ${subs})
      run_help(sub_help ${command} ${sub})
      options_of("${sub_help}" sub_options)
      string(REPLACE ";" " " sub_options "${sub_options}")
      string(APPEND tables "_plimtool_options[${command} ${sub}]=\"${sub_options}\"\n")
    endforeach()
  endif()
endforeach()

file(READ ${BODY} body)
file(WRITE ${OUT}.new "# bash completion for plimtool. Made at build time from plimtool's own help\n"
                      "# and the records' tables (tools/completion/); do not edit.\n\n"
                      "${names}${tables}\n${body}")
file(RENAME ${OUT}.new ${OUT})
