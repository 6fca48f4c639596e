; The peer installer for the benchmarks: the same saver and data kit, written
; to the same places as ours, zlib-compressed. Silent with /S; without it, one
; page and then the progress page.
; makensis -DSAVER=<saver file> -DKIT=<folder holding Quillmar's contents> -DOUT=<exe>
Unicode true
SetCompressor zlib
Name "Brimwater"
OutFile "${OUT}"
RequestExecutionLevel admin
ManifestDPIAware true
XPStyle on
ShowInstDetails nevershow

Page directory
Page instfiles

; The data folder at the root of the profile's drive, as ours derives it.
Function .onInit
  StrCpy $0 $PROFILE 3
  StrCpy $INSTDIR "$0Quillmar"
FunctionEnd

Section
  SetOutPath $SYSDIR
  File "/oname=Brimwater.scr" "${SAVER}"
  SetOutPath $INSTDIR
  File /r "${KIT}/*"
  ; File /r makes no empty folders; ours creates this one.
  CreateDirectory "$INSTDIR\WINDOWS\TEMP"
SectionEnd
