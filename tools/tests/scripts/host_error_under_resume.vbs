' An error the script handles itself is no failure of the run.
On Error Resume Next
Set thing = WScript.CreateObject("KestrinRipvane.NoSuchClass")
If Err.Number <> 0 Then WScript.Echo "handled"
