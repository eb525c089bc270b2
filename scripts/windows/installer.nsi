; The Windows installer of Velmora numerate util, built by scripts/windows.sh
; with Debian's makensis. It installs for the current user alone, without
; administrator rights: the program into %LOCALAPPDATA%\Programs, an entry
; in the user's Start menu (whose window keeps its working tables in
; %LOCALAPPDATA%\velmora-numerate), .chl files opening with it, and an
; uninstaller in the user's "Apps" list. The uninstaller removes every file
; it installed and nothing else: the working tables and the settings
; (HKCU\Software\velmora) stay.
;
; Defined by the script: VERSION, INSTALL_FILES and UNINSTALL_FILES (the
; files, one line each), OUTFILE, ICON, LICENCE.

; A 64-bit installer, as the program is 64-bit only (Debian's NSIS has the
; amd64 stubs); it also runs under a 64-bit-only Wine.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "Velmora numerate util"
!define EXE "velmora-numerate.exe"
!define PROGID "VelmoraNumerate.chlist"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraNumerate"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velmora numerate util"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Velmora numerate util developers; Qt: LGPL-3.0 (licenses\\NOTICE.txt)"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--data-folder"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Tells the Explorer that file types changed.
!macro NotifyShell
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "Install"
  SetOutPath "$INSTDIR"
  !include "${INSTALL_FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu's entry: the window with its working tables in the
  ; user's own folder, not wherever the Start menu starts programs.
  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "--data-folder" "$INSTDIR\${EXE}" 0

  ; .chl files open with the program (for this user).
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Список каналов (chlist)"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\${EXE}" --data-folder "%1"'
  WriteRegStr HKCU "Software\Classes\.chl" "" "${PROGID}"
  WriteRegStr HKCU "Software\Classes\.chl\OpenWithProgids" "${PROGID}" ""
  !insertmacro NotifyShell

  ; The entry in "Apps and features".
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velmora numerate util developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"

  ; The file type, where it is still this program's.
  ReadRegStr $0 HKCU "Software\Classes\.chl" ""
  StrCmp $0 "${PROGID}" 0 +2
    DeleteRegValue HKCU "Software\Classes\.chl" ""
  DeleteRegValue HKCU "Software\Classes\.chl\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.chl\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.chl"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro NotifyShell
SectionEnd
