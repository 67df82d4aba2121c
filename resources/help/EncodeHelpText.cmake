# Writes a help text (page, contents, index or project file) in the code page
# of the help file's language. Help viewers read the contents and the index in
# the code page that the language (LCID) names, whatever the files declare, so
# every text in the file shares that one encoding and declares it.
#
#   cmake -DSOURCE=page.html -DOUTPUT=out/page.html -DICONV=/usr/bin/iconv
#         -DCODEPAGE=CP936 -DCHARSET=gbk [-DDECLARED=ON] -P EncodeHelpText.cmake

foreach(var IN ITEMS SOURCE OUTPUT ICONV CODEPAGE CHARSET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EncodeHelpText.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${SOURCE}" text)
if(DECLARED)
  # The sources are UTF-8 and say so; the copy says what it holds.
  string(REGEX MATCHALL "charset=[A-Za-z0-9_-]+" declarations "${text}")
  if(NOT declarations STREQUAL "charset=utf-8")
    message(FATAL_ERROR "${SOURCE}: needs exactly one declaration charset=utf-8, "
                        "found: '${declarations}'")
  endif()
  string(REPLACE "charset=utf-8" "charset=${CHARSET}" text "${text}")
endif()

get_filename_component(name "${OUTPUT}" NAME)
get_filename_component(dir "${OUTPUT}" DIRECTORY)
set(utf8 "${dir}/.${name}.utf8")
set(partial "${dir}/.${name}.part")
file(WRITE "${utf8}" "${text}")
execute_process(
  COMMAND "${ICONV}" -f UTF-8 -t "${CODEPAGE}" "${utf8}"
  OUTPUT_FILE "${partial}"
  ERROR_VARIABLE error
  RESULT_VARIABLE status)
file(REMOVE "${utf8}")
if(NOT status EQUAL 0)
  file(REMOVE "${partial}")
  string(STRIP "${error}" error)
  message(FATAL_ERROR "${SOURCE}: cannot be written in ${CODEPAGE} (the code page of the "
                      "help file's language); use characters that it has. iconv: ${error}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
