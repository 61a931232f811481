' An error inside an event procedure is reported and fails the run.
Sub rv_Error(code)
  WScript.Echo "in the event procedure"
  x = 1 / 0
End Sub
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.CloseTrack
WScript.Echo "not reached"
