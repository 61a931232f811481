' Events reach every connected sink, first-connected first, with the argument types the
' control puts into the call: Error, GrabBlock and CDDBQueryStatus as vbLong (3), EndReadTrack
' as vbInteger (2). DisconnectObject drops every connection to the object.
Option Explicit
Dim rv, failures, heard, samples, written
failures = 0
heard = ""

Sub Check(name, actual, wanted)
  If CStr(actual) <> CStr(wanted) Then
    WScript.Echo "FAIL " & name & ": [" & actual & "], wanted [" & wanted & "]"
    failures = failures + 1
  End If
End Sub

Sub first_Error(code)
  ' The code is stored before the event goes out.
  heard = heard & " first:" & code & "/" & VarType(code) & "/" & rv.LastErrorNum
End Sub
Sub second_Error(code)
  heard = heard & " second:" & code & "/" & VarType(code)
End Sub
Sub first_EndReadTrack(result)
  heard = heard & " end:" & result & "/" & VarType(result)
End Sub
Sub first_GrabBlock(percent)
  If VarType(percent) <> vbLong Then heard = heard & " block-type:" & VarType(percent)
  If percent = 100 Then heard = heard & " block:100"
End Sub
Sub first_CDDBQueryStatus(status)
  heard = heard & " query:" & status & "/" & VarType(status)
End Sub

Set rv = WScript.CreateObject(WScript.Arguments(0), "first_")
WScript.ConnectObject rv, "second_"

rv.CloseTrack
Check "two sinks", heard, " first:-19/3/-19 second:-19/3"

heard = ""
WScript.DisconnectObject rv
rv.CloseTrack
Check "after DisconnectObject", heard, ""
Check "LastErrorNum after DisconnectObject", rv.LastErrorNum, -19

WScript.ConnectObject rv, "second_"
rv.CloseTrack
Check "connected again", heard, " second:-19/3"

' With the demo disc readable, the other events show their types too.
WScript.DisconnectObject rv
WScript.ConnectObject rv, "first_"
rv.driveSpinUpTime = 0
rv.cddbServerAddress = "127.0.0.1"
rv.cddbServerHTTPPort = 9
rv.RefreshCD
If rv.trackCount > 0 Then
  heard = ""
  rv.OpenTrack 1
  If rv.Status = 1 Then
    samples = rv.ReadTrack(588)
    rv.CloseTrack
    Check "ReadTrack", heard, " end:0/2"
  End If
  heard = ""
  written = rv.GrabTrackToWav("track1.wav")
  If heard <> "" Then Check "GrabTrackToWav", heard, " block:100"
  heard = ""
  rv.GetCDDBInfo 2
  If heard <> "" Then Check "GetCDDBInfo(CDPLAYERINI)", heard, " query:0/3"
End If

If failures > 0 Then WScript.Quit 1
WScript.Echo "events ok"
