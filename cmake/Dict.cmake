# The spelling word lists beside the programs. Debian's American English list (package
# wamerican) becomes "Dict/2of12inf.txt": Windows-1252 text, one word a line, lines ended by
# CR LF, as the checker reads its lists. The user's own "Custom.txt" is never written here, so a
# rebuild keeps the user's words.
#
# zov_add_dictionary(<target>) makes <target> build the list; without the source list the build
# goes on with a message and the checker reports that it has no lists.

set(_ZOV_DICT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(ZOV_DICT_SOURCE /usr/share/dict/american-english CACHE FILEPATH
    "Word list (UTF-8, one word a line) that fills Dict beside the programs")

function(zov_add_dictionary target)
  if(NOT EXISTS ${ZOV_DICT_SOURCE})
    message(STATUS "No word list at ${ZOV_DICT_SOURCE} (install wamerican): "
                   "the programs are built without spelling word lists")
    return()
  endif()
  set(output ${CMAKE_BINARY_DIR}/bin/Dict/2of12inf.txt)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DZOV_DICT_SOURCE=${ZOV_DICT_SOURCE} -DZOV_DICT_OUTPUT=${output}
            -P ${_ZOV_DICT_SCRIPT}
    DEPENDS ${ZOV_DICT_SOURCE} ${_ZOV_DICT_SCRIPT}
    COMMENT "Making the spelling word list Dict/2of12inf.txt"
    VERBATIM)
  add_custom_target(zov_dictionary ALL DEPENDS ${output})
  add_dependencies(${target} zov_dictionary)
endfunction()

# Run as a script (cmake -P) by the command above: the conversion itself.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZOV_DICT_OUTPUT)
  file(STRINGS ${ZOV_DICT_SOURCE} words ENCODING UTF-8)
  # Plain ASCII words go through as they are; the few others are taken when every character of
  # theirs is in Latin-1 (which Windows-1252 shares) and are dropped otherwise.
  set(ascii ${words})
  list(FILTER ascii EXCLUDE REGEX "[^ -~]")
  set(other ${words})
  list(FILTER other INCLUDE REGEX "[^ -~]")
  set(converted)
  foreach(word IN LISTS other)
    set(rest "${word}")
    set(bytes "${word}")
    foreach(code RANGE 160 255)
      math(EXPR lead "192 + (${code} >> 6)")
      math(EXPR trail "128 + (${code} & 63)")
      string(ASCII ${lead} ${trail} utf8)
      string(ASCII ${code} latin1)
      string(REPLACE "${utf8}" "" rest "${rest}")
      string(REPLACE "${utf8}" "${latin1}" bytes "${bytes}")
    endforeach()
    if(NOT rest MATCHES "[^ -~]")
      list(APPEND converted "${bytes}")
    endif()
  endforeach()
  list(APPEND ascii ${converted})
  list(JOIN ascii "\r\n" text)
  get_filename_component(folder ${ZOV_DICT_OUTPUT} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${ZOV_DICT_OUTPUT}.tmp "${text}\r\n")
  file(RENAME ${ZOV_DICT_OUTPUT}.tmp ${ZOV_DICT_OUTPUT})
endif()
