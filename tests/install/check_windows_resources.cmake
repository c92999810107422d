# Compiles the Windows resource scripts (data/windows/*.rc) with WINDRES and
# checks their version blocks: the numeric file and product version, and the
# texts in the English (United States) Unicode string table. Run by CTest with
# -D WINDRES SOURCE_DIR VERSION_HEADER_DIR WORK_DIR VERSION.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The hex digits of a text as the resource stores it: UTF-16LE (ASCII here).
function(utf16_hex out_var text)
  string(HEX "${text}" bytes)
  string(REGEX REPLACE "(..)" "\\100" wide "${bytes}")
  set(${out_var} "${wide}" PARENT_SCOPE)
endfunction()

# A 32-bit little-endian word as hex digits.
function(le32_hex out_var value)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${value}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  while(length LESS 8)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" swapped "${digits}")
  string(TOLOWER "${swapped}" swapped)
  set(${out_var} "${swapped}" PARENT_SCOPE)
endfunction()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
list(GET parts 3 tweak)
le32_hex(version_ms "(${major} << 16) | ${minor}")
le32_hex(version_ls "(${patch} << 16) | ${tweak}")
# VS_FIXEDFILEINFO: signature 0xFEEF04BD, structure version, then file version
# (high, low word pair) and product version.
# (CMake's regular expressions have no {n} repetition.)
string(REPEAT "[0-9a-f]" 8 any_word)
set(fixed_info "bd04effe${any_word}${version_ms}${version_ls}${version_ms}${version_ls}")

foreach(program IN ITEMS spotwise spotwise-cli)
  set(output "${WORK_DIR}/${program}.res")
  execute_process(
    COMMAND "${WINDRES}" -I "${VERSION_HEADER_DIR}" -I "${SOURCE_DIR}/res"
      "${SOURCE_DIR}/data/windows/${program}.rc" -O res -o "${output}"
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${program}.rc does not compile:\n${log}")
    continue()
  endif()
  file(READ "${output}" res HEX)

  if(NOT res MATCHES "${fixed_info}")
    message(SEND_ERROR "${program}.rc: FILEVERSION/PRODUCTVERSION are not ${VERSION}")
  endif()
  string(REPLACE "." ", " version_text "${VERSION}")
  foreach(text IN ITEMS "040904B0" "ProductName" "Spotwise" "FileVersion" "ProductVersion" "${version_text}"
      "InternalName" "${program}.exe" "Translation")
    utf16_hex(wide "${text}")
    string(FIND "${res}" "${wide}" found)
    if(found EQUAL -1)
      message(SEND_ERROR "${program}.rc: \"${text}\" is missing from the version block")
    endif()
  endforeach()
  # Translation 0x0409, 1200 (code page 0x04B0), as two little-endian words.
  if(NOT res MATCHES "0904b004")
    message(SEND_ERROR "${program}.rc: Translation is not 0x409, 1200")
  endif()
  # The icon: the .ico's two images become icon resources.
  if(NOT res MATCHES "28000000200000004000000001000400")
    message(SEND_ERROR "${program}.rc: the 32x32, 16-colour icon is missing")
  endif()
endforeach()
