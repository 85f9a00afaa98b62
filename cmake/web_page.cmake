cmake_policy(VERSION 3.16)
# Writes two of the web page's files from their sources in web/, filling in
# what only the build knows:
#   page.js  (-DHEADER=web_protocol.h) the numbers it shares with the web
#            backend, read from their one header: the marker
#            `/*@PLIM_WEB_PROTOCOL@*/ {}` becomes an object of each prefix's
#            names and values ({ EVENT: { POINTER: 1, ... }, MOD: {...}, ...,
#            POINTER_ONE: ... });
#   sw.js    (-DFILES=a|b|...) the site's version, a digest of its files, in
#            place of `/*@PLIM_SITE_VERSION@*/ 'unbuilt'`.
#   cmake -DINPUT=web/page.js -DOUTPUT=site/page.js -DHEADER=... [-DCOMPACT=ON] -P web_page.cmake
file(READ ${INPUT} text)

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

# The page's script goes out without its comment lines, blank lines and
# indentation (-DCOMPACT=ON), lighter to load. Every line of code keeps its
# line end, so that nothing else about it changes.
if(COMPACT)
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
endif()

file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
