; The Windows installer, korvel-VERSION-setup.exe, made by Debian's NSIS
; (makensis) from the zip's folder (tools/build_windows.sh):
;   makensis -DVERSION=0.1.0 -DSUMMARY=... -DCOPYRIGHT=... -DPUBLISHER=... -DICON=korvel.ico
;            -DSAVER_STAND_IN=stand-in/korvel.scr -DFILES=files.nsh -DREMOVALS=removals.nsh
;            -DSIZE_KB=N -DOUT=korvel-0.1.0-setup.exe installer.nsi
; FILES and REMOVALS are written by the build from the folder's listing, so
; that the uninstaller removes every file the installer placed, and only those.
; For every user of the machine: the programs in Program Files\Korvel, a Start
; menu entry, the screensaver's stand-in in the system's folder (where the
; screen saver settings list savers: it starts the installed screensaver),
; the install folder in HKLM\Software\Korvel (where the stand-in finds the
; screensaver), an entry in Apps & features with the uninstaller. /S installs
; and uninstalls silently.
; A 64-bit installer, as the programs are: it sees the machine's own registry
; and system folder (a 32-bit one is shown others), and runs where they run.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "KORVEL"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel"
!define SETTINGS_KEY "Software\Korvel"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Korvel"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup: ${SUMMARY}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"
Icon "${ICON}"
UninstallIcon "${ICON}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; For every user: the Start menu's common folder.
Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  ; The screensaver's stand-in where the settings list savers; the screensaver itself stays beside its DLLs.
  SetOutPath "$SYSDIR"
  File "${SAVER_STAND_IN}"
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\korvel.exe" "" "$INSTDIR\korvel.exe" 0
  WriteRegStr HKLM "${SETTINGS_KEY}" "InstallFolder" "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section Uninstall
  !include "${REMOVALS}"
  Delete "$SYSDIR\korvel.scr"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\uninstall.exe"
  ; Only emptied folders go: what a user saved there stays, with its folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegValue HKLM "${SETTINGS_KEY}" "InstallFolder"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}"
SectionEnd
