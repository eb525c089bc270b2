cmake_minimum_required(VERSION 3.25)
# Keeps the manual pages from drifting away from the program: every option
# that `velmora-numerate --help` prints must be described in the English and
# in the Russian page, the pages must carry the program's own version, and
# man must render them without a warning. Run by CTest with
# -DPROGRAM=... -DPAGES="page;page" (the pages as the build configured them).

execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        "${PROGRAM}" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "--help failed (${result}): ${error}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        "${PROGRAM}" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version_line)
if(NOT result EQUAL 0 OR NOT version_line MATCHES "^velmora-numerate ([0-9][0-9.]*)")
  message(FATAL_ERROR "--version printed '${version_line}'")
endif()
set(version "${CMAKE_MATCH_1}")

# The options: every long name the help mentions, and the short names at
# the start of its option lines ("  -o, --output <файл>").
string(REGEX MATCHALL "--[A-Za-z][A-Za-z0-9-]*" options "${help}")
string(REGEX MATCHALL "\n +-[A-Za-z?]," short_options "${help}")
foreach(short IN LISTS short_options)
  string(REGEX REPLACE "[\n ,]" "" short "${short}")
  list(APPEND options "${short}")
endforeach()
list(REMOVE_DUPLICATES options)
foreach(expected --help --version --renumber --output -o --satellite --codepage)
  if(NOT expected IN_LIST options)
    message(FATAL_ERROR "the help's options were not all found (${expected} missing from: ${options}):\n${help}")
  endif()
endforeach()

find_program(MAN man)
if(NOT MAN)
  message(WARNING "man is not installed: the pages are checked as source only")
endif()

foreach(page IN LISTS PAGES)
  file(READ "${page}" source)
  # The version, as --version prints it, in the page's title line.
  string(REPLACE "." "\\." version_pattern "${version}")
  if(NOT source MATCHES "(^|\n)\\.TH [^\n]*\"velmora\\\\-numerate ${version_pattern}\"")
    message(FATAL_ERROR "${page}: the .TH line does not name version ${version}")
  endif()

  # In the source an option is written with escaped hyphens (\-\-start),
  # so that man neither breaks the line at them nor prints other dashes.
  set(missing)
  foreach(option IN LISTS options)
    string(REPLACE "?" "\\?" option "${option}")
    string(REPLACE "-" "\\\\-" escaped "${option}")
    if(NOT source MATCHES "(^|[^-A-Za-z0-9])${escaped}([^-A-Za-z0-9]|$)")
      list(APPEND missing "${option}")
    endif()
  endforeach()

  if(MAN)
    # What a reader sees: the rendered page, wide enough not to wrap, and no
    # warning from the formatter.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=200 MAN_KEEP_FORMATTING=
                            "${MAN}" --warnings -E UTF-8 -l "${page}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "man -l ${page} (${result}):\n${warnings}")
    endif()
    foreach(option IN LISTS options)
      string(REPLACE "?" "\\?" option "${option}")
      if(NOT text MATCHES "(^|[^-A-Za-z0-9])${option}([^-A-Za-z0-9]|$)")
        list(APPEND missing "${option} (rendered)")
      endif()
    endforeach()
    foreach(section "EXIT STATUS|КОД ЗАВЕРШЕНИЯ" "EXAMPLES|ПРИМЕРЫ" "WORKING TABLES|РАБОЧИЕ ТАБЛИЦЫ")
      if(NOT text MATCHES "\n(${section})\n")
        list(APPEND missing "section ${section}")
      endif()
    endforeach()
  endif()
  if(missing)
    message(FATAL_ERROR "${page} lacks what --help prints: ${missing}")
  endif()
endforeach()
list(LENGTH PAGES pages)
message(STATUS "${pages} pages describe every option of --help: ${options}")
