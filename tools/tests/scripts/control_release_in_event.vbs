' Handlers that let go of the control inside its Error event: each disconnects the script and
' drops its only reference while the member that fired is still running. The member finishes,
' the control goes when it returns, and the script carries on with a new one.
Option Explicit
Dim rv, heard
heard = ""

Sub rv_Error(code)
  heard = heard & " error:" & code
  WScript.DisconnectObject rv
  Set rv = Nothing
End Sub

Function Held()
  If rv Is Nothing Then Held = "gone" Else Held = "held"
End Function

' A property put: an out-of-range preset.
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.grabModePreset = 99
WScript.Echo "released in a put:" & heard & " " & Held()

' A method: no track is open.
heard = ""
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.CloseTrack
WScript.Echo "released in a method:" & heard & " " & Held()

' A control that stays works as before.
Set rv = WScript.CreateObject("KestrinRipvane.Ripvane")
rv.grabModePreset = 3
WScript.Echo "preset of a new control: " & rv.grabModePreset
