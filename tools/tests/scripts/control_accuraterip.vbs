' Rips every audio track whole and corrected for the drive's read offset to WAV files
' (trackNN.wav in the folder given as the first argument), prints each track's CRC32 and
' AccurateRip sums, looks the disc up on the AccurateRip server at 127.0.0.1 (its port the
' second argument) and prints, per track, whether it was accurately ripped. The read offset is
' the third argument. Any Error event fails the run.
Option Explicit
Dim rv, n, folder, failures, confidence

failures = 0
Sub rv_Error(code)
  WScript.Echo "error event: " & code
  failures = failures + 1
End Sub

Function Hex8(value)
  Hex8 = Right("0000000" & Hex(value), 8)
End Function

folder = WScript.Arguments(0)
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.RefreshCD
rv.grabModePreset = 3
rv.wholeTrack = True
rv.readOffset = CLng(WScript.Arguments(2))
rv.accurateRipServer = "127.0.0.1"
rv.accurateRipPort = CLng(WScript.Arguments(1))
If rv.trackCount < 1 Then
  WScript.Echo "no audio tracks"
  WScript.Quit 1
End If
WScript.Echo "disc " & rv.accurateRipDiscId & ", MusicBrainz " & rv.musicBrainzDiscId
For n = 1 To rv.trackCount
  rv.trackNum = n
  rv.GrabTrackToWav folder & "\track" & Right("0" & n, 2)
  WScript.Echo "track " & n & " crc32 " & Hex8(rv.lastGrabCRC32) & " v1 " & _
    Hex8(rv.lastGrabAccurateRipV1) & " v2 " & Hex8(rv.lastGrabAccurateRipV2)
  If rv.LastErrorNum <> 0 Then failures = failures + 1
Next
If Not rv.AccurateRipLookup() Then
  WScript.Echo "lookup failed: LastErrorNum " & rv.LastErrorNum
  WScript.Quit 1
End If
For n = 1 To rv.trackCount
  confidence = rv.accurateRipConfidence(n, 1)
  If rv.accurateRipConfidence(n, 2) > confidence Then confidence = rv.accurateRipConfidence(n, 2)
  If confidence > 0 Then
    WScript.Echo "track " & n & ": accurately ripped (confidence " & confidence & ")"
  Else
    WScript.Echo "track " & n & ": not accurately ripped"
    failures = failures + 1
  End If
Next
If failures > 0 Then WScript.Quit 1
