' Connecting what cannot be connected is a script error with a message, not a crash.
Set dictionary = WScript.CreateObject("Scripting.Dictionary")
On Error Resume Next
WScript.ConnectObject dictionary, "d_"
If Err.Number = 0 Then WScript.Echo "FAIL: an object without events was connected"
Err.Clear
WScript.DisconnectObject dictionary
If Err.Number = 0 Then WScript.Echo "FAIL: an object that was never connected was disconnected"
Err.Clear
Set d2 = WScript.CreateObject("Scripting.Dictionary", "d_")
If Err.Number = 0 Then WScript.Echo "FAIL: CreateObject connected an object without events"
On Error GoTo 0
WScript.Echo "refused"
