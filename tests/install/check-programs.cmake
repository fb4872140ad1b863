# The programs of an installed tree as a new user meets them, included by check-install.cmake:
# check_programs(<bin folder> <work folder> <programs>) runs them with a fresh HOME and no
# display, and fails at the first that does not do as its user is told.

# Runs one program of bin with a fresh home under work: HOME, no XDG_* folders of the caller, no
# display unless `platform` names one; at most `seconds`, then SIGTERM. Sets status, output and
# errors in the caller.
function(run_fresh bin work home platform seconds)
  set(environment --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME --unset=DISPLAY
                  --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM "HOME=${home}")
  if(platform)
    list(APPEND environment "QT_QPA_PLATFORM=${platform}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment}
                          timeout -s TERM ${seconds} ${ARGN}
                  WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE runStatus OUTPUT_VARIABLE runOutput ERROR_VARIABLE runErrors)
  set(status "${runStatus}" PARENT_SCOPE)
  set(output "${runOutput}" PARENT_SCOPE)
  set(errors "${runErrors}" PARENT_SCOPE)
endfunction()

function(check_programs bin work programs)
  set(home "${work}/home")
  file(REMOVE_RECURSE "${home}")
  file(MAKE_DIRECTORY "${home}")
  set(data "${home}/.local/share/daq")

  # Every wrong word: exit status 2, the word named, the way to the help; nothing on stdout. The
  # words are read by sh, so that '' is an empty one.
  set(wrongWords
    "daq|--bogus|'bogus'" "daq|--log=|'--log' is empty" "daq|--port|'--port'"
    "daq-trend|--bogus|'bogus'" "daq-trend|--csv=|--csv is empty"
    "daq-trend|--to=x|--to go with --csv"
    "daq-demo|--bogus|'bogus'" "daq-demo|--log=|'--log' is empty"
    "daq-sim|--bogus|'bogus'" "daq-sim|--link=|'--link' is empty" "daq-sim|--rate=fast|'fast'"
    "daq-initdb|--bogus|'bogus'" "daq-initdb|''|The PATH is empty")
  foreach(row IN LISTS wrongWords)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 program)
    list(GET row 1 word)
    list(GET row 2 named)
    if(NOT program IN_LIST programs)
      continue()
    endif()
    run_fresh("${bin}" "${work}" "${home}" "" 30 sh -c "exec \"\$0\" ${word}" "${bin}/${program}")
    string(FIND "${errors}" "${named}" namedAt)
    string(FIND "${errors}" "Try '${program} --help'." triedAt)
    if(NOT status EQUAL 2 OR namedAt EQUAL -1 OR triedAt EQUAL -1 OR NOT output STREQUAL ""
       OR errors MATCHES "Q[A-Z][A-Za-z]+::")
      message(FATAL_ERROR "${program} '${word}' gives ${status}, not 2 with ${named} and the "
                          "way to the help:\n${output}${errors}")
    endif()
  endforeach()

  # The trend viewer looks for the user's log, which the logger has not made yet.
  run_fresh("${bin}" "${work}" "${home}" "" 30 "${bin}/daq-trend" --csv -)
  string(FIND "${errors}" "\"${data}/daq.mdb\": there is no such file" told)
  if(NOT status EQUAL 1 OR told EQUAL -1)
    message(FATAL_ERROR "daq-trend --csv - with a fresh home does not look for ${data}/daq.mdb: "
                        "${status}\n${errors}")
  endif()

  # A first start: the logger makes the user's log and tells where; the port, missing here (a
  # test never opens a real serial port), is told with what to do. The demonstration makes a log
  # of its own on its simulated unit.
  run_fresh("${bin}" "${work}" "${home}" offscreen 4 "${bin}/daq" --reconnect
            --port "${home}/no-port")
  foreach(told "daq: Made a new, empty log \"${data}/daq.mdb\"."
               "could not be opened: No such file or directory. Choose the unit's port in Settings.")
    string(FIND "${errors}" "${told}" toldAt)
    if(toldAt EQUAL -1)
      message(FATAL_ERROR "daq's first start does not tell ${told}:\n${errors}")
    endif()
  endforeach()
  run_fresh("${bin}" "${work}" "${home}" offscreen 4 "${bin}/daq-demo" --report-count)
  string(FIND "${errors}" "daq-demo: Made a new, empty log \"${data}/demo.mdb\"." toldAt)
  if(toldAt EQUAL -1 OR NOT EXISTS "${data}/demo.mdb" OR NOT output MATCHES "^0\n")
    message(FATAL_ERROR "daq-demo's first start makes no log of its own in ${data}:\n"
                        "${output}${errors}")
  endif()
  # Nothing beside the programs.
  file(GLOB besideThem "${bin}/*.mdb")
  if(besideThem)
    message(FATAL_ERROR "a log beside the installed programs: ${besideThem}")
  endif()
endfunction()

# The manual pages of man1 as a reader sees them, one line a paragraph (no wrapping): each
# tells the defaults of the package, with FILES, ENVIRONMENT and SEE ALSO.
function(check_manuals man1 programs)
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=1000 man -l "${man1}/${program}.1.gz"
                    RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "man cannot render ${program}.1.gz: ${errors}")
    endif()
    string(REGEX REPLACE "[ \t]+" " " page "${page}")
    set(wanted FILES "SEE ALSO")
    if(program MATCHES "^daq(-trend|-demo)?$")
      list(APPEND wanted ENVIRONMENT "$XDG_DATA_HOME/daq or ~/.local/share/daq" "~/.local/share/daq/")
    endif()
    if(program STREQUAL "daq")
      list(APPEND wanted daq.ini "/run/lock/LCK.." dialout "daq-rescue.mdb")
    endif()
    foreach(text IN LISTS wanted)
      string(FIND "${page}" "${text}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "the manual page of ${program} lacks \"${text}\":\n${page}")
      endif()
    endforeach()
    if(page MATCHES "default: daq.mdb beside the program\\)")
      message(FATAL_ERROR "the manual page of ${program} tells the build tree's default")
    endif()
  endforeach()
endfunction()
