# Installs BUILD_DIR into PREFIX with `cmake --install` and checks the result
# as a desktop would see it. Run by CTest (tests/install/CMakeLists.txt) with
# -D BUILD_DIR PREFIX CONFIG VERSION BINDIR DATADIR MANDIR EXE_SUFFIX HAVE_UI
# HAVE_CLI FREEDESKTOP, and EMULATOR (a command that runs the target's
# programs, its words separated by "|"; empty for a native build).
#
# The validators (desktop-file-validate, appstreamcli, groff, man) come from
# tools/deps; where one is missing its check is skipped with a message, and
# everything else is still checked.

cmake_minimum_required(VERSION 3.25)

set(app_id io.github.spotwise.Spotwise)

function(fail text)
  message(SEND_ERROR "${text}")
endfunction()

function(skip text)
  message(STATUS "SKIPPED: ${text}")
endfunction()

# Runs a command; fails with its output unless it exits 0. The output is
# returned in <out_var> (standard output and error together).
function(run_checked out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    fail("`${command}` failed (${status}):\n${output}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# --- install -----------------------------------------------------------------
file(REMOVE_RECURSE "${PREFIX}")
set(config_args "")
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config_args}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# --- exactly the expected files, nothing more -----------------------------------
set(expected "")
set(man1 "${MANDIR}/man1")
set(desktop_file "${DATADIR}/applications/${app_id}.desktop")
set(metainfo_file "${DATADIR}/metainfo/${app_id}.metainfo.xml")
set(hicolor "${DATADIR}/icons/hicolor")
if(HAVE_CLI)
  list(APPEND expected "${BINDIR}/spotwise-cli${EXE_SUFFIX}")
  if(FREEDESKTOP)
    list(APPEND expected "${man1}/spotwise-cli.1")
  endif()
endif()
if(HAVE_UI)
  list(APPEND expected "${BINDIR}/spotwise${EXE_SUFFIX}")
  if(FREEDESKTOP)
    list(APPEND expected "${man1}/spotwise.1" "${desktop_file}" "${metainfo_file}"
      "${hicolor}/scalable/apps/spotwise.svg")
    foreach(size IN ITEMS 16 32 48 256)
      list(APPEND expected "${hicolor}/${size}x${size}/apps/spotwise.png")
    endforeach()
  endif()
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  list(JOIN expected "\n  " expected_text)
  list(JOIN installed "\n  " installed_text)
  fail("installed files differ.\nExpected:\n  ${expected_text}\nInstalled:\n  ${installed_text}")
endif()

# --- the programs run from the prefix and know their version ---------------------
# The desktop program needs a Qt platform even to print its help.
set(ENV{QT_QPA_PLATFORM} offscreen)
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(version_pattern "(^|[^0-9.])${VERSION}([^0-9.]|$)")
string(REPLACE "." "\\." version_pattern "${version_pattern}")
foreach(program IN ITEMS spotwise spotwise-cli)
  if(program STREQUAL "spotwise" AND NOT HAVE_UI OR program STREQUAL "spotwise-cli" AND NOT HAVE_CLI)
    continue()
  endif()
  set(exe "${PREFIX}/${BINDIR}/${program}${EXE_SUFFIX}")
  if(program STREQUAL "spotwise" AND EMULATOR AND EXE_SUFFIX STREQUAL ".exe")
    # Wine starts a Windows (GUI) program from a Unix shell without standard
    # handles, so Qt shows the text in a message box instead. The shell test
    # reads it through QProcess's pipes there.
    skip("spotwise.exe --version and --help under Wine from a Unix shell")
    set(help_text_spotwise "[skipped]")
    continue()
  endif()
  run_checked(version_text ${emulator} "${exe}" --version)
  if(NOT version_text MATCHES "${version_pattern}")
    fail("${program} --version does not print ${VERSION}:\n${version_text}")
  endif()
  run_checked(help_text_${program} ${emulator} "${exe}" --help)
endforeach()
# The desktop program takes one optional file, and its help says so.
if(HAVE_UI AND NOT help_text_spotwise MATCHES "\\[[^]\n]+\\]")
  fail("spotwise --help names no optional argument:\n${help_text_spotwise}")
endif()

if(NOT FREEDESKTOP)
  return()
endif()

# --- manual pages ---------------------------------------------------------------
find_program(GROFF groff)
find_program(MAN man)
foreach(program IN ITEMS spotwise spotwise-cli)
  set(page "${PREFIX}/${man1}/${program}.1")
  if(NOT EXISTS "${page}")
    continue()
  endif()
  file(READ "${page}" source)
  if(NOT source MATCHES "\n\\.TH ${program} 1 [^\n]*\"Spotwise ${VERSION}\"")
    fail("${program}.1: its .TH line does not name Spotwise ${VERSION}")
  endif()
  # Every option that --help offers is documented (written \-\- in roff).
  string(REPLACE "\\-" "-" plain_source "${source}")
  string(REGEX MATCHALL "(^|[ \t\n,])--[a-z][a-z-]*" options "${help_text_${program}}")
  foreach(option IN LISTS options)
    string(STRIP "${option}" option)
    string(REGEX REPLACE "^," "" option "${option}")
    string(FIND "${plain_source}" "${option}" found)
    if(found EQUAL -1)
      fail("${program}.1 does not document ${option}, which --help lists")
    endif()
  endforeach()
  if(GROFF)
    # -ww: every warning; -z: format but print nothing. Any message is a fault.
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${page}"
      RESULT_VARIABLE status OUTPUT_VARIABLE ignored ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      fail("groff finds faults in ${program}.1:\n${warnings}")
    endif()
  else()
    skip("groff is not installed; ${program}.1 not checked for roff warnings")
  endif()
  if(MAN)
    set(ENV{MANWIDTH} 80)
    run_checked(rendered "${MAN}" -P cat -l "${page}")
    if(NOT rendered MATCHES "NAME")
      fail("man -l ${program}.1 shows no NAME section:\n${rendered}")
    endif()
    # A macro line's last argument runs into the next line's words when the
    # text that follows shares its line (".BR merge ) Write"): a closing
    # parenthesis then touches a letter.
    string(REGEX MATCH "[^\n]*\\)[A-Za-z][^\n]*" joined "${rendered}")
    if(joined)
      fail("man -l ${program}.1 runs words together:\n${joined}")
    endif()
  else()
    skip("man is not installed; ${program}.1 not rendered with man -l")
  endif()
endforeach()

if(NOT HAVE_UI)
  return()
endif()

# --- menu entry -----------------------------------------------------------------
set(desktop "${PREFIX}/${desktop_file}")
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  # Hints (such as two main categories, Graphics and Science) are advice;
  # errors and warnings are faults.
  run_checked(report "${DESKTOP_FILE_VALIDATE}" "${desktop}")
  if(report MATCHES "(error|warning):")
    fail("desktop-file-validate:\n${report}")
  endif()
else()
  skip("desktop-file-validate is not installed (desktop-file-utils); menu entry not validated")
endif()
# (Read whole: file(STRINGS) would hand the MimeType list over as a CMake list.)
file(READ "${desktop}" entry)
if(NOT entry MATCHES "\nExec=spotwise %f\n")
  fail("menu entry does not start the installed spotwise with one file")
endif()
if(NOT entry MATCHES "\nIcon=spotwise\n")
  fail("menu entry does not name the installed icon spotwise")
endif()
if(NOT entry MATCHES "\nMimeType=([^\n]*;)?image/bmp;")
  fail("menu entry does not offer to open image/bmp")
endif()

# --- metainfo -------------------------------------------------------------------
set(metainfo "${PREFIX}/${metainfo_file}")
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  run_checked(report "${APPSTREAMCLI}" validate --no-net "${metainfo}")
else()
  skip("appstreamcli is not installed (appstream); metainfo not validated")
endif()
file(READ "${metainfo}" xml)
if(NOT xml MATCHES "<id>${app_id}</id>")
  fail("metainfo id is not ${app_id}")
endif()
if(NOT xml MATCHES "<launchable type=\"desktop-id\">${app_id}.desktop</launchable>")
  fail("metainfo does not launch ${app_id}.desktop")
endif()
if(NOT xml MATCHES "<release version=\"${VERSION}\"")
  fail("metainfo has no release ${VERSION}")
endif()

# --- icons: each PNG is as large as its folder says ------------------------------
foreach(size IN ITEMS 16 32 48 256)
  set(icon "${PREFIX}/${hicolor}/${size}x${size}/apps/spotwise.png")
  if(NOT EXISTS "${icon}")
    continue()
  endif()
  # PNG signature (8 bytes), IHDR length and type (8), then width and height.
  file(READ "${icon}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    fail("${size}x${size}/apps/spotwise.png is not a ${size}x${size} PNG (${width}x${height})")
  endif()
endforeach()
file(READ "${PREFIX}/${hicolor}/scalable/apps/spotwise.svg" svg)
if(NOT svg MATCHES "<svg[ \n]")
  fail("scalable/apps/spotwise.svg is not an SVG drawing")
endif()
