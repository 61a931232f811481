' Quit inside an event procedure ends the run with its code; nothing after it runs.
Sub rv_Error(code)
  WScript.Echo "in the event procedure"
  WScript.Quit 5
End Sub
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.CloseTrack
WScript.Echo "not reached"
