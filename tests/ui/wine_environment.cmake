# Sets the variables the GUI tests need in the Wine prefix's environment:
#   cmake "-DEMULATOR=env|WINEPREFIX=...|wine" -P wine_environment.cmake
# QT_FORCE_STDERR_LOGGING: Qt Test's results go to the standard output.
# QT_SCALE_FACTOR: one device pixel per logical pixel, as the tests assume.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
foreach(setting IN ITEMS QT_FORCE_STDERR_LOGGING=1 QT_SCALE_FACTOR=1)
  string(REPLACE "=" ";" pair ${setting})
  list(GET pair 0 name)
  list(GET pair 1 value)
  execute_process(COMMAND ${EMULATOR} reg add "HKCU\\Environment" /v ${name} /d ${value} /f
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 100)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Setting ${name} in the Wine prefix failed: ${status}")
  endif()
endforeach()
