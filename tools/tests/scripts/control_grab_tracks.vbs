' Grabs every audio track of the demo disc to a WAV file, trackNN.wav in the folder given as the
' first argument, with the grab mode preset given as the second, and names each file it wrote.
' The files are compared with the disc image afterwards. Any Error event fails the run.
Option Explicit
Dim rv, n, folder, failures, blocks

failures = 0
Sub rv_Error(code)
  WScript.Echo "error event: " & code
  failures = failures + 1
End Sub
Sub rv_GrabBlock(percent)
  blocks = blocks + 1
End Sub

folder = WScript.Arguments(0)
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.RefreshCD
rv.grabModePreset = CLng(WScript.Arguments(1))
If rv.trackCount < 1 Then
  WScript.Echo "no audio tracks"
  WScript.Quit 1
End If
For n = 1 To rv.trackCount
  rv.trackNum = n
  blocks = 0
  rv.GrabTrackToWav folder & "\track" & Right("0" & n, 2)
  WScript.Echo "track " & n & ": " & rv.trackSamples & " samples, LastErrorNum " & _
    rv.LastErrorNum & ", progress events " & blocks
  If rv.LastErrorNum <> 0 Or blocks < 2 Then failures = failures + 1
Next
If failures > 0 Then WScript.Quit 1
