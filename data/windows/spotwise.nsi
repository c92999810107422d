; The Windows installer, made by tools/windows-package with Debian's makensis:
;   makensis -NOCD -DVERSION=1.0.0.1 -DSTAGE=<portable folder> -DICON=res/spotwise.ico
;            -DOUTFILE=Spotwise-1.0.0.1-setup.exe -DFILES=<files.nsh> -DSIZE_KB=<size>
; FILES lists the portable folder's files twice, as the macros InstallFiles
; and DeleteFiles, so the uninstaller removes exactly what was installed and
; never a folder's other contents.
;
; Installs for the current user only (no administrator rights), into
; %LOCALAPPDATA%\Programs\Spotwise by default, with a Start menu entry,
; "Open with Spotwise" for BMP, PNG and TIFF images, and an entry in Apps and
; Features. /S installs and uninstalls silently; /D=<folder> (last on the
; command line) installs elsewhere.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "Spotwise"
!define PROGID "Spotwise.Image"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Spotwise"
!define APPLICATION_KEY "Software\Classes\Applications\spotwise.exe"
; Where the program keeps its settings (QSettings' organisation and name).
!define SETTINGS_PARENT "Software\Local AppWizard-Generated Applications"
!define SETTINGS_KEY "${SETTINGS_PARENT}\Spotwise"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Spotwise"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" ""

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\spotwise.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

; Image types that get "Open with Spotwise".
!macro ForEachImageType MACRO
  !insertmacro ${MACRO} ".bmp"
  !insertmacro ${MACRO} ".png"
  !insertmacro ${MACRO} ".tif"
  !insertmacro ${MACRO} ".tiff"
!macroend

!macro AddOpenWith EXTENSION
  WriteRegStr HKCU "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" "${EXTENSION}" ""
!macroend

; Removes a key only when nothing but this program put anything in it: no
; default value, no other value, no subkey.
!macro DeleteKeyIfEmpty KEY
  ClearErrors
  ReadRegStr $0 HKCU "${KEY}" ""
  EnumRegValue $1 HKCU "${KEY}" 0
  EnumRegKey $2 HKCU "${KEY}" 0
  ${If} $0 == ""
  ${AndIf} $1 == ""
  ${AndIf} $2 == ""
    DeleteRegKey HKCU "${KEY}"
  ${EndIf}
!macroend

!macro RemoveOpenWith EXTENSION
  DeleteRegValue HKCU "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}"
  !insertmacro DeleteKeyIfEmpty "Software\Classes\${EXTENSION}\OpenWithProgids"
  !insertmacro DeleteKeyIfEmpty "Software\Classes\${EXTENSION}"
!macroend

Section "Spotwise"
  SetShellVarContext current
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\spotwise.exe" "" "$INSTDIR\spotwise.exe" 0

  ; "Open with": a ProgID of its own, and the application's own entry.
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Image (${PRODUCT})"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\spotwise.exe",0'
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\spotwise.exe" "%1"'
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APPLICATION_KEY}\DefaultIcon" "" '"$INSTDIR\spotwise.exe",0'
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\spotwise.exe" "%1"'
  !insertmacro ForEachImageType AddOpenWith

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\spotwise.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer reads the file types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  !insertmacro ForEachImageType RemoveOpenWith
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The program's settings (window place, recent files, folders).
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  !insertmacro DeleteKeyIfEmpty "${SETTINGS_PARENT}"

  !insertmacro DeleteFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The folder of per-user programs, if this one made it and it is empty.
  ${If} "$INSTDIR" == "$LOCALAPPDATA\Programs\Spotwise"
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
