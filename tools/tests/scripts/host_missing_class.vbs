Set thing = WScript.CreateObject("KestrinRipvane.NoSuchClass")
WScript.Echo "not reached"
