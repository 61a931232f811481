' The media-check timer as a script sees it: the demo disc is refreshed, ejected through the
' virtual drive, and the timer, which runs while WScript.Sleep handles messages, reports it with
' MediaChange. Until RefreshCD the control refuses its members; RefreshCD gives it back.
Option Explicit
Dim rv, changes, errors, waited, status

changes = 0
errors = 0
Sub rv_MediaChange()
  changes = changes + 1
End Sub
Sub rv_Error(code)
  errors = errors + 1
End Sub

Set rv = WScript.CreateObject(WScript.Arguments(0), "rv_")
rv.driveSpinUpTime = 0
rv.RefreshCD
WScript.Echo "tracks: " & rv.trackCount
WScript.Sleep 2000
WScript.Echo "changes while the disc stays: " & changes

rv.Eject
waited = 0
Do While changes < 2 And waited < 15000
  WScript.Sleep 250
  waited = waited + 250
Loop
WScript.Echo "changes after the eject: " & changes

errors = 0
status = rv.Status
WScript.Echo "errors from Status while locked: " & errors

rv.RefreshCD
errors = 0
WScript.Echo "Status after RefreshCD: " & rv.Status
WScript.Echo "LastErrorNum after RefreshCD: " & rv.LastErrorNum
WScript.Echo "errors after RefreshCD: " & errors
