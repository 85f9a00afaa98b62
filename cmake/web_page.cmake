cmake_policy(VERSION 3.16)
# Writes three of the web page's files from their sources in web/, filling
# in what only the build knows:
#   index.html (-DSCRIPT=boot.js) the page's first script, put into the page
#            in place of `<script src="boot.js"></script>`, so that it runs
#            as the page is parsed, with no request of its own; the page's
#            content policy allows it by its digest;
#   page.js  (-DHEADER=web_protocol.h) the numbers it shares with the web
#            backend, read from their one header: the marker
#            `/*@PLIM_WEB_PROTOCOL@*/ {}` becomes an object of each prefix's
#            names and values ({ EVENT: { POINTER: 1, ... }, MOD: {...}, ...,
#            POINTER_ONE: ... });
#   sw.js    (-DFILES=a|b|...) the site's version, a digest of its files, in
#            place of `/*@PLIM_SITE_VERSION@*/ 'unbuilt'`.
#   cmake -DINPUT=web/page.js -DOUTPUT=site/page.js -DHEADER=... [-DCOMPACT=ON] -P web_page.cmake
file(READ ${INPUT} text)

# A script without its comment lines, blank lines and indentation, lighter to
# load. Every line of code keeps its line end, so that nothing else about it
# changes.
function(compact name)
  set(code "${${name}}")
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" code "${code}")
  string(REGEX REPLACE "\n[ \t]+" "\n" code "${code}")
  string(REGEX REPLACE "\n\n+" "\n" code "${code}")
  set(${name} "${code}" PARENT_SCOPE)
endfunction()

# The base64 form of a digest given in hex, as a content policy names it.
function(hex_to_base64 hex out)
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    math(EXPR left "${length} - ${at}")
    if(left GREATER 6)
      set(left 6)
    endif()
    string(SUBSTRING "${hex}" ${at} ${left} group)
    math(EXPR value "0x${group}")
    # Three bytes make four digits; one or two left over make two or three,
    # and the rest is padding.
    math(EXPR value "${value} << (8 * (3 - ${left} / 2))")
    math(EXPR shown "${left} / 2 + 1")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${digits}" ${index} 1 digit)
      if(shown GREATER 0)
        string(APPEND result "${digit}")
      else()
        string(APPEND result "=")
      endif()
      math(EXPR shown "${shown} - 1")
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(fill marker value)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${INPUT}: no ${marker} to fill")
  endif()
  string(REPLACE "${marker}" "${value}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED HEADER)
  file(STRINGS ${HEADER} lines REGEX "^ *[A-Z][A-Z_]* = -?[0-9]+,?")
  set(groups "")
  set(singles "")
  foreach(line ${lines})
    string(REGEX MATCH "^ *([A-Z][A-Z_]*) = (-?[0-9]+)" _ "${line}")
    set(name ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    # EVENT_POINTER goes into EVENT as POINTER; a name of no group stays whole.
    if(name MATCHES "^(EVENT|MOD|ENTRY)_(.+)$")
      set(group ${CMAKE_MATCH_1})
      if(NOT group IN_LIST groups)
        list(APPEND groups ${group})
        set(members_${group} "")
      endif()
      list(APPEND members_${group} "${CMAKE_MATCH_2}: ${value}")
    else()
      list(APPEND singles "${name}: ${value}")
    endif()
  endforeach()
  if(NOT groups)
    message(FATAL_ERROR "${HEADER}: no protocol numbers found")
  endif()
  set(parts ${singles})
  foreach(group ${groups})
    list(JOIN members_${group} ", " members)
    list(APPEND parts "${group}: Object.freeze({ ${members} })")
  endforeach()
  list(JOIN parts ", " body)
  fill("/*@PLIM_WEB_PROTOCOL@*/ {}" "Object.freeze({ ${body} })")
endif()

if(DEFINED SCRIPT)
  file(READ ${SCRIPT} script)
  compact(script)
  string(FIND "${script}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${SCRIPT}: holds </script and cannot go into the page")
  endif()
  string(SHA256 digest "${script}")
  hex_to_base64(${digest} digest)
  fill("<script src=\"boot.js\"></script>" "<script>${script}</script>")
  fill("script-src 'self'" "script-src 'self' 'sha256-${digest}'")
endif()

if(DEFINED FILES)
  string(REPLACE "|" ";" files "${FILES}")
  set(digests "")
  foreach(file ${files})
    file(SHA256 ${file} digest)
    string(APPEND digests "${digest}\n")
  endforeach()
  string(SHA256 version "${digests}")
  string(SUBSTRING ${version} 0 16 version)
  fill("/*@PLIM_SITE_VERSION@*/ 'unbuilt'" "'${version}'")
endif()

# The page's script goes out compact (-DCOMPACT=ON).
if(COMPACT)
  compact(text)
endif()

file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
