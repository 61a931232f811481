' Connects the control's events to procedures named Ripvane_<event> and shows what arrives.
'   scripthost events.vbs
Option Explicit
Dim rv, samples, bytes

Sub Ripvane_Error(code)
  WScript.Echo "  event Error: " & code & " (LastErrorNum " & rv.LastErrorNum & ")"
End Sub
Sub Ripvane_GrabBlock(percent)
  If percent Mod 25 = 0 Then WScript.Echo "  event GrabBlock: " & percent & "%"
End Sub
Sub Ripvane_EndReadTrack(result)
  WScript.Echo "  event EndReadTrack: " & result & " (VarType " & VarType(result) & ")"
End Sub
Sub Ripvane_CDDBQueryStatus(status)
  WScript.Echo "  event CDDBQueryStatus: " & status
End Sub
Sub Ripvane_GrabRetry()
  WScript.Echo "  event GrabRetry"
End Sub
Sub Ripvane_MediaChange()
  WScript.Echo "  event MediaChange"
End Sub

' The second argument connects the events: every event calls the procedure of that prefix.
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "Ripvane_")

WScript.Echo "CloseTrack without an open track:"
rv.CloseTrack

WScript.Echo "RefreshCD:"
rv.RefreshCD
WScript.Echo "  " & rv.trackCount & " audio tracks"

If rv.trackCount > 0 Then
  rv.driveSpinUpTime = 0
  WScript.Echo "OpenTrack 1, ReadTrack 588, CloseTrack:"
  rv.OpenTrack 1
  samples = rv.ReadTrack(588)
  rv.CloseTrack

  WScript.Echo "GrabTrackToWav:"
  bytes = rv.GrabTrackToWav("events-track1.wav")

  WScript.Echo "GetCDDBInfo from cdplayer.ini only:"
  WScript.Echo "  found: " & rv.GetCDDBInfo(2)
End If

' The media-check timer runs while the host waits and dispatches messages.
WScript.Echo "Waiting 2 s for media changes..."
WScript.Sleep 2000

WScript.DisconnectObject rv
WScript.Echo "Disconnected; this CloseTrack fires nothing:"
rv.CloseTrack
WScript.Echo "done"
