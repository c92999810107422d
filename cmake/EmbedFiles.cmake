# spotwise_embed_files(TARGET <target> OUTPUT <source.cpp> FILES <id>=<path> ...)
# Generates <source.cpp>, which holds each file as a byte array behind
# FindBuiltinBitmap(id) (platform/builtin_bitmaps.h), and adds it to <target>.
function(spotwise_embed_files)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT" "FILES" ${ARGN})
  set(inputs)
  set(entries)
  foreach(entry IN LISTS ARG_FILES)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 id)
    list(GET pair 1 path)
    list(APPEND inputs ${path})
    list(APPEND entries "${id}=${path}")
  endforeach()
  string(REPLACE ";" "|" entries_arg "${entries}")
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DENTRIES=${entries_arg} -DOUTPUT=${ARG_OUTPUT}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
    COMMENT "Embedding built-in pictures"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${ARG_OUTPUT})
endfunction()
