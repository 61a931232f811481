' The life of a host session: create the control, examine the disc, grab a track to a WAV file
' with progress, and read every outcome from LastErrorNum and the Error event.
'   scripthost host-session.vbs [TRACK]
Option Explicit
Dim rv, track, lastPercent, failures

lastPercent = -10
failures = 0

' Events arrive synchronously, from inside the call that fires them.
Sub Ripvane_GrabBlock(percent)
  ' About once per percent; show every quarter.
  If percent >= lastPercent + 25 Or percent = 100 Then
    WScript.Echo "  " & percent & "%"
    lastPercent = percent
  End If
End Sub
Sub Ripvane_GrabRetry()
  WScript.Echo "  a block is read again"
End Sub
Sub Ripvane_Error(code)
  WScript.Echo "  Error event " & code & " (" & ErrorName(code) & ")"
  failures = failures + 1
End Sub
Sub Ripvane_MediaChange()
  ' The control now refuses every member until the host calls RefreshCD again.
  WScript.Echo "  the disc changed: RefreshCD before anything else"
End Sub

Function ErrorName(code)
  Select Case code
    Case 0: ErrorName = "NOERRORS"
    Case -15: ErrorName = "INPDRIVER"
    Case -18: ErrorName = "FILEACCESS"
    Case -19: ErrorName = "INVALIDOPERATION"
    Case -20: ErrorName = "INVALIDPARAM"
    Case -21: ErrorName = "ASPIDRIVER"
    Case Else: ErrorName = "code " & code
  End Select
End Function

track = 1
If WScript.Arguments.Count > 0 Then track = CLng(WScript.Arguments(0))

Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "Ripvane_")
WScript.Echo "drives: " & rv.driveCount
If rv.driveCount = 0 Then WScript.Quit 3

' 1. Examine the disc: the track table exists only after RefreshCD.
rv.driveNum = 1
rv.RefreshCD
If rv.trackCount = 0 Then
  WScript.Echo "no audio track in " & rv.driveName
  WScript.Quit 3
End If
WScript.Echo rv.trackCount & " audio tracks, CDDB disc id " & LCase(Hex(rv.cdID))

' 2. Settings: a preset first (it sets speed, retries and spin-up), then what differs from it.
rv.grabModePreset = 3          ' SECURE
rv.driveSpinUpTime = 0
rv.grabOnErrorAction = 2       ' CUT

' 3. A setter never fails loudly: a refused value reports INVALIDPARAM through the event.
rv.grabOnErrorRetries = 255
WScript.Echo "grabOnErrorRetries = 255 gives LastErrorNum " & rv.LastErrorNum & _
  ", the setting stays " & rv.grabOnErrorRetries

' 4. Grab the track; the control adds ".wav" to the name.
rv.trackNum = track
WScript.Echo "track " & rv.trackNum & ": " & rv.trackSamples & " samples, grabbing to track.wav"
failures = 0
rv.GrabTrackToWav "track"
If rv.LastErrorNum <> 0 Or failures > 0 Then
  WScript.Echo "the grab failed: " & ErrorName(rv.LastErrorNum)
  WScript.Quit 1
End If
WScript.Echo "done, Status " & rv.Status
