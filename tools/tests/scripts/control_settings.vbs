' A new control, created by the ProgID given as the first argument, reads every setting with
' its construction value and type (vbLong 3, vbString 8, vbBoolean 11), and one drive: the demo
' drive of the drives file.
Option Explicit
Dim rv, failures, checks
failures = 0
checks = 0

Sub Check(name, actual, wanted, wantedType)
  checks = checks + 1
  If VarType(actual) <> wantedType Then
    WScript.Echo "FAIL " & name & ": type " & VarType(actual) & ", wanted " & wantedType
    failures = failures + 1
  ElseIf actual <> wanted Then
    WScript.Echo "FAIL " & name & ": " & actual & ", wanted " & wanted
    failures = failures + 1
  End If
End Sub

Sub CheckThat(name, condition, actual)
  checks = checks + 1
  If Not condition Then
    WScript.Echo "FAIL " & name & ": " & actual
    failures = failures + 1
  End If
End Sub

Set rv = WScript.CreateObject(WScript.Arguments(0))

Check "driveCount", rv.driveCount, 1, vbLong
Check "driveNum", rv.driveNum, 1, vbLong
CheckThat "driveName", VarType(rv.driveName) = vbString And InStr(rv.driveName, "VIRTUAL CD-ROM") > 0 _
  And Right(rv.driveName, 7) = "(0:1:0)", rv.driveName
CheckThat "driveLetter", VarType(rv.driveLetter) = vbString And Len(rv.driveLetter) = 2 _
  And Right(rv.driveLetter, 1) = ":", rv.driveLetter
Check "driveReadType", rv.driveReadType, 0, vbLong
Check "driveSpeed", rv.driveSpeed, 32, vbLong
Check "driveSpinUpTime", rv.driveSpinUpTime, 1000, vbLong
Check "driveLockCDTrayDuringGrab", rv.driveLockCDTrayDuringGrab, True, vbBoolean
Check "grabModePreset", rv.grabModePreset, 1, vbLong
Check "grabOnErrorAction", rv.grabOnErrorAction, 2, vbLong
Check "grabOnErrorRetries", rv.grabOnErrorRetries, 20, vbLong
Check "grabUseExternalASPI", rv.grabUseExternalASPI, False, vbBoolean
Check "grabSafeMode", rv.grabSafeMode, True, vbBoolean
Check "sfmdGrabTime", rv.sfmdGrabTime, 900000, vbLong
Check "sfmdCoolDownTime", rv.sfmdCoolDownTime, 60000, vbLong
Check "trackNum", rv.trackNum, 1, vbLong
Check "trackCount", rv.trackCount, 0, vbLong
Check "trackSamples", rv.trackSamples, 0, vbLong
Check "trackDuration", rv.trackDuration, 0, vbLong
Check "cddbTimeOut", rv.cddbTimeOut, 4000, vbLong
CheckThat "cddbServerAddress", VarType(rv.cddbServerAddress) = vbString And Len(rv.cddbServerAddress) > 0, _
  rv.cddbServerAddress
Check "cddbCGIScript", rv.cddbCGIScript, "/~cddb/cddb.cgi", vbString
Check "cddbServerHTTPPort", rv.cddbServerHTTPPort, 80, vbLong
Check "cddbAgentName", rv.cddbAgentName, "KestrinRipvane 1.06", vbString
CheckThat "cddbUserEMail", VarType(rv.cddbUserEMail) = vbString And InStr(rv.cddbUserEMail, "@") > 1, _
  rv.cddbUserEMail
Check "cddbInfoArtist", rv.cddbInfoArtist, "", vbString
Check "cddbInfoAlbum", rv.cddbInfoAlbum, "", vbString
Check "cddbInfoGenre", rv.cddbInfoGenre, "", vbString
Check "cddbInfoTitle", rv.cddbInfoTitle, "", vbString
Check "Status", rv.Status, 0, vbLong
' Read last: none of the reads above may have reported a failure.
Check "LastErrorNum", rv.LastErrorNum, 0, vbLong

' Late-bound names are found in any case.
Check "GRABMODEPRESET", rv.GRABMODEPRESET, 1, vbLong
' A put reads back through the same name.
rv.driveSpeed = 7
Check "driveSpeed after 7", rv.driveSpeed, 4, vbLong
rv.driveLockCDTrayDuringGrab = False
Check "driveLockCDTrayDuringGrab after False", rv.driveLockCDTrayDuringGrab, False, vbBoolean

If failures > 0 Then
  WScript.Echo failures & " of " & checks & " checks failed"
  WScript.Quit 1
End If
WScript.Echo "settings ok: " & checks & " checks"
