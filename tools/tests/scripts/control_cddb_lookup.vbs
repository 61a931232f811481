' GetCDDBInfo on the demo disc against the loopback CDDB server whose port is the first
' argument: cdplayer.ini does not know the disc, ALL asks the server and writes the entry back,
' and the entry is then read again from cdplayer.ini through the profile calls. The events say
' which way each lookup went: 0 QUERY, 1 PROCESSANSWER.
Option Explicit
Dim rv, failures, heard, found
failures = 0

Sub Check(name, actual, wanted)
  If CStr(actual) <> CStr(wanted) Then
    WScript.Echo "FAIL " & name & ": [" & actual & "], wanted [" & wanted & "]"
    failures = failures + 1
  End If
End Sub

Sub rv_CDDBQueryStatus(status)
  heard = heard & " " & status
End Sub

Sub Results(name, found, artist, album, genre, title3)
  Check name & " found", found, True
  Check name & " artist", rv.cddbInfoArtist, artist
  Check name & " album", rv.cddbInfoAlbum, album
  Check name & " genre", rv.cddbInfoGenre, genre
  rv.trackNum = 3
  Check name & " title 3", rv.cddbInfoTitle, title3
End Sub

Set rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_")
rv.driveSpinUpTime = 0
rv.cddbServerAddress = "127.0.0.1"
rv.cddbServerHTTPPort = CLng(WScript.Arguments(0))
rv.cddbUserEMail = "script user@kestrin.example"
rv.RefreshCD
Check "trackCount", rv.trackCount, 3
' The identifier counts the data track of the second session.
Check "cdID", Hex(rv.cdID), "1500AC04"

heard = ""
found = rv.GetCDDBInfo(2)
Check "cdplayer.ini before", found, False
Check "cdplayer.ini before: events", heard, " 0"
Check "cdplayer.ini before: artist", rv.cddbInfoArtist, ""

heard = ""
found = rv.GetCDDBInfo()
Check "ALL: events", heard, " 0 0 1"
Results "ALL", found, "Kestrin", "Ripvane Demo", "misc", "880 Hz"

heard = ""
found = rv.GetCDDBInfo(2)
Check "cdplayer.ini after: events", heard, " 0 1"
Results "cdplayer.ini after", found, "Kestrin", "Ripvane Demo", "rock", "880 Hz"

heard = ""
found = rv.GetCDDBInfo(0)
Check "ALL again: events", heard, " 0 1"
Check "ALL again: genre", rv.cddbInfoGenre, "rock"

If failures > 0 Then WScript.Quit 1
WScript.Echo "cddb lookup ok"
