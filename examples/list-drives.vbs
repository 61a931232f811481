' Lists the CD drives that the control finds and the audio tracks of the disc in each.
'   scripthost list-drives.vbs
Option Explicit
Dim rv, drive, track

Set rv = WScript.CreateObject("KestrinRipvane.Ripvane")
WScript.Echo "driveCount: " & rv.driveCount
If rv.driveCount = 0 Then
  WScript.Echo "No CD drive found (LastErrorNum " & rv.LastErrorNum & ")."
  WScript.Quit 0
End If

For drive = 1 To rv.driveCount
  rv.driveNum = drive
  WScript.Echo "drive " & drive & ": " & rv.driveName & " [" & rv.driveLetter & "]"
  ' Reads the disc's table of contents; the track properties describe it afterwards.
  rv.RefreshCD
  If rv.trackCount = 0 Then
    WScript.Echo "  no audio tracks readable (LastErrorNum " & rv.LastErrorNum & ")"
  Else
    WScript.Echo "  " & rv.trackCount & " audio tracks, disc id " & Hex(rv.cdID)
    For track = 1 To rv.trackCount
      rv.trackNum = track
      WScript.Echo "  track " & track & ": " & FormatTime(rv.trackDuration) & ", " & _
        rv.trackSamples & " samples"
    Next
  End If
Next

Function FormatTime(milliseconds)
  Dim seconds
  seconds = milliseconds \ 1000
  FormatTime = (seconds \ 60) & ":" & Right("0" & (seconds Mod 60), 2) & "." & _
    Right("00" & (milliseconds Mod 1000), 3)
End Function
