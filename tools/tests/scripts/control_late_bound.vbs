' Late-bound calls that leave out the optional arguments: SeekTrack(nSamples) seeks from the
' beginning, GetCDDBInfo() searches all sources. Without an open track or a drive handle both
' fail the control's way: S_OK to the script, the code in LastErrorNum and an Error event.
Option Explicit
Dim rv, failures, errors, queries, position, found, samples
failures = 0
errors = ""
queries = ""

Sub Check(name, actual, wanted)
  If CStr(actual) <> CStr(wanted) Then
    WScript.Echo "FAIL " & name & ": " & actual & ", wanted " & wanted
    failures = failures + 1
  End If
End Sub

Sub rv_Error(code)
  errors = errors & " " & code & "/" & VarType(code)
End Sub

Sub rv_CDDBQueryStatus(status)
  queries = queries & " " & status & "/" & VarType(status)
End Sub

Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")

position = rv.SeekTrack(1000)
Check "SeekTrack without a track: result type", VarType(position), vbLong
Check "SeekTrack without a track: events", errors, " -19/3"
Check "SeekTrack without a track: LastErrorNum", rv.LastErrorNum, -19

errors = ""
found = rv.GetCDDBInfo()
Check "GetCDDBInfo() without a handle", found, False
Check "GetCDDBInfo() result type", VarType(found), vbBoolean
Check "GetCDDBInfo() without a handle: events", errors, " -19/3"
Check "GetCDDBInfo() without a handle: no query", queries, ""

' The same members with every argument given, by position.
errors = ""
position = rv.SeekTrack(0, 3)
found = rv.GetCDDBInfo(2)
Check "explicit arguments: events", errors, " -19/3 -19/3"

' Once the control can read the demo disc, the defaults themselves are visible.
rv.cddbServerAddress = "127.0.0.1"
rv.cddbServerHTTPPort = 9
rv.cddbTimeOut = 1000
rv.driveSpinUpTime = 0
rv.RefreshCD
If rv.trackCount > 0 Then
  rv.OpenTrack 1
  If rv.Status = 1 Then
    samples = rv.ReadTrack(2000)
    ' From the current position this would be 3000: the default origin is the beginning.
    Check "SeekTrack(1000) after reading", rv.SeekTrack(1000), 1000
    Check "SeekTrack(0, END_POS)", rv.SeekTrack(0, 2), rv.trackSamples
    rv.CloseTrack
  End If
  queries = ""
  errors = ""
  found = rv.GetCDDBInfo()
  Check "GetCDDBInfo() of an unknown disc", found, False
  ' All sources: cdplayer.ini first, then the server (which refuses on the loopback).
  If queries <> "" Then Check "GetCDDBInfo() queries", queries, " 0/3 0/3"
End If

If failures > 0 Then WScript.Quit 1
WScript.Echo "late-bound calls ok"
