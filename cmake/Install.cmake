# The program's identity and its installation: the version header both
# programs print from, the Windows resources, and the install rules for the
# programs, manual pages, menu entry, icon and AppStream metainfo.
#
# Included at the end of the top-level CMakeLists.txt, when every program
# target that this configuration builds exists; each rule is guarded by
# if(TARGET ...) so a build without the desktop program (SPOTWISE_BUILD_UI=OFF)
# installs only what it has.

include(GNUInstallDirs)

set(SPOTWISE_PRODUCT_NAME "Spotwise")
set(SPOTWISE_SUMMARY "Count bubbles and the pixels of each colour in BMP images")
# One desktop id for the menu entry, the metainfo and Wayland's app id.
set(SPOTWISE_APP_ID "io.github.spotwise.Spotwise")

# generated/spotwise_version.h: SPOTWISE_VERSION_STRING ("1.0.0.1") and the
# other facts, from project(VERSION). Both programs get it on their include
# path here; other targets link spotwise_version to include it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/spotwise_version.h.in
  ${PROJECT_BINARY_DIR}/generated/spotwise_version.h @ONLY)
add_library(spotwise_version INTERFACE)
target_include_directories(spotwise_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

set(spotwise_programs "")
foreach(program IN ITEMS spotwise spotwise-cli)
  if(TARGET ${program})
    list(APPEND spotwise_programs ${program})
  endif()
endforeach()

foreach(program IN LISTS spotwise_programs)
  target_link_libraries(${program} PRIVATE spotwise_version)
endforeach()

# Windows keeps a program's version block and icon in its resources.
if(WIN32)
  enable_language(RC)
  foreach(program IN LISTS spotwise_programs)
    set(script ${PROJECT_SOURCE_DIR}/data/windows/${program}.rc)
    target_sources(${program} PRIVATE ${script})
    # spotwise_version.h comes through spotwise_version; the icon from res/.
    set_source_files_properties(${script} TARGET_DIRECTORY ${program}
      PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/res)
  endforeach()
endif()

if(TARGET spotwise-cli)
  install(TARGETS spotwise-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET spotwise)
  install(TARGETS spotwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The freedesktop layout: manual pages, the menu entry with its icon in the
# hicolor theme, and the metainfo that software centres read.
if(UNIX AND NOT APPLE)
  if(TARGET spotwise-cli)
    install(FILES ${PROJECT_SOURCE_DIR}/data/spotwise-cli.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  if(TARGET spotwise)
    install(FILES ${PROJECT_SOURCE_DIR}/data/spotwise.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/data/${SPOTWISE_APP_ID}.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/data/${SPOTWISE_APP_ID}.metainfo.xml
      DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    foreach(size IN ITEMS 16x16 32x32 48x48 256x256)
      install(FILES ${PROJECT_SOURCE_DIR}/res/icons/${size}/spotwise.png
        DESTINATION ${hicolor}/${size}/apps)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/res/icons/scalable/spotwise.svg
      DESTINATION ${hicolor}/scalable/apps)
  endif()
endif()
