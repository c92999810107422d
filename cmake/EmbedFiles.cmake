# spotwise_embed_files(TARGET <target> NAMESPACE <ns> FILES <id>=<path> ...)
# Turns each file into a byte array compiled into <target>, looked up by numeric id
# through the generated function <ns>::FindEmbeddedFile(int id).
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
