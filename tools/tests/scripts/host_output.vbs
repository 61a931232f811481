' What WScript gives a VBScript: Echo's joining and conversions, the arguments, the script's
' names, and Quit ending the run with its code from inside a procedure.
WScript.Echo "text", 42, True, False, 2.5, Null
WScript.Echo
WScript.Echo ""
WScript.Echo "count " & WScript.Arguments.Count & " first " & WScript.Arguments(0) & _
  " item " & WScript.Arguments.Item(1)
For Each argument In WScript.Arguments
  WScript.Echo "[" & argument & "]"
Next
WScript.Echo WScript.ScriptName
full = WScript.ScriptFullName
WScript.Echo LCase(Right(full, Len(WScript.ScriptName) + 1)) = "\" & LCase(WScript.ScriptName)
WScript.Sleep 10
Set dictionary = WScript.CreateObject("Scripting.Dictionary")
dictionary.Add "key", "value from a created object"
WScript.Echo dictionary("key")
On Error Resume Next
WScript.Echo WScript.Arguments(7)
WScript.Echo "bad index raises " & Hex(Err.Number)
On Error GoTo 0

Sub Finish(code)
  WScript.Echo "quitting with " & code
  WScript.Quit code
  WScript.Echo "not reached in the procedure"
End Sub

Finish 3
WScript.Echo "not reached after the procedure"
