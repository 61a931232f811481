' Refreshes the disc of the demo drive and lists its audio tracks as a host sees them. The third
' track ends where its audio ends, not at the data session that follows it on the disc.
Option Explicit
Dim rv, n

Sub rv_Error(code)
  WScript.Echo "error event: " & code
End Sub

Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.RefreshCD
WScript.Echo "LastErrorNum: " & rv.LastErrorNum
WScript.Echo "trackCount: " & rv.trackCount
For n = 1 To rv.trackCount
  rv.trackNum = n
  WScript.Echo "track " & rv.trackNum & ": " & rv.trackSamples & " samples, " & _
    rv.trackDuration & " ms"
Next

' A second refresh of the same disc gives the same table.
rv.RefreshCD
rv.trackNum = 3
WScript.Echo "again: " & rv.trackCount & " tracks, track 3 " & rv.trackSamples & " samples"
