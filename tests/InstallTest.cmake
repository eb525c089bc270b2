cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and checks what a desktop needs:
# the program in bin/, its launcher entry, the MIME type of *.chl, the
# icon, the manual pages and the software-centre metadata. Run by CTest
# with -DBUILD_DIR=... -DPREFIX=...

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

function(expect_file path)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing from the install tree: ${path}")
  endif()
endfunction()

function(expect_line file line)
  file(READ "${PREFIX}/${file}" text)
  string(FIND "\n${text}" "\n${line}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${file} has no line '${line}'")
  endif()
endfunction()

expect_file(bin/velmora-numerate)
set(desktop share/applications/velmora-numerate.desktop)
expect_file(${desktop})
expect_line(${desktop} "[Desktop Entry]")
expect_line(${desktop} "Type=Application")
expect_line(${desktop} "Name=Velmora numerate util")
expect_line(${desktop} "Name[ru]=Нумерация каналов Velmora")
expect_line(${desktop} "Categories=Utility;")
expect_line(${desktop} "MimeType=application/x-velmora-chlist;")
expect_line(${desktop} "Exec=velmora-numerate --data-folder %f")
expect_line(${desktop} "Icon=velmora-numerate")

set(mime share/mime/packages/velmora-numerate.xml)
expect_file(${mime})
file(READ "${PREFIX}/${mime}" text)
foreach(part [[<mime-type type="application/x-velmora-chlist">]] [[<glob pattern="*.chl"/>]])
  string(FIND "${text}" "${part}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${mime} lacks ${part}")
  endif()
endforeach()

set(svg share/icons/hicolor/scalable/apps/velmora-numerate.svg)
expect_file(${svg})
file(READ "${PREFIX}/${svg}" text)
string(FIND "${text}" "<svg xmlns=\"http://www.w3.org/2000/svg\"" at)
if(at LESS 0)
  message(FATAL_ERROR "${svg} is not an SVG image")
endif()
foreach(size 16 32 48 64 128 256)
  expect_file(share/icons/hicolor/${size}x${size}/apps/velmora-numerate.png)
endforeach()

set(metainfo share/metainfo/org.velmora.numerate.metainfo.xml)
expect_file(${metainfo})
expect_file(share/man/man1/velmora-numerate.1.gz)
expect_file(share/man/ru/man1/velmora-numerate.1.gz)

# Checkers a desktop packager would run, when they are installed.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/${desktop}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate:\n${output}")
  endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${PREFIX}/${metainfo}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate:\n${output}")
  endif()
endif()
find_program(XMLLINT xmllint)
if(XMLLINT)
  foreach(xml ${mime} ${svg} ${metainfo})
    execute_process(COMMAND "${XMLLINT}" --noout "${PREFIX}/${xml}" RESULT_VARIABLE result ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${xml} is not well-formed:\n${output}")
    endif()
  endforeach()
endif()

# The installed program runs (here without a display: the command line).
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        "${PREFIX}/bin/velmora-numerate" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^velmora-numerate [0-9]")
  message(FATAL_ERROR "the installed program did not run: ${result} ${output}")
endif()
message(STATUS "install tree complete in ${PREFIX}")
