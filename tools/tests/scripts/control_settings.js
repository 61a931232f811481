// The same construction values as JScript sees them: numbers, strings and booleans.
var rv = WScript.CreateObject(WScript.Arguments(0));
var failures = 0, checks = 0;
function check(name, actual, wanted) {
  checks++;
  if (typeof actual != typeof wanted || actual !== wanted) {
    WScript.Echo("FAIL " + name + ": " + actual + " (" + typeof actual + "), wanted " + wanted +
                 " (" + typeof wanted + ")");
    failures++;
  }
}
var table = [
  ["driveCount", rv.driveCount, 1], ["driveNum", rv.driveNum, 1],
  ["driveReadType", rv.driveReadType, 0], ["driveSpeed", rv.driveSpeed, 32],
  ["driveSpinUpTime", rv.driveSpinUpTime, 1000],
  ["driveLockCDTrayDuringGrab", rv.driveLockCDTrayDuringGrab, true],
  ["grabModePreset", rv.grabModePreset, 1], ["grabOnErrorAction", rv.grabOnErrorAction, 2],
  ["grabOnErrorRetries", rv.grabOnErrorRetries, 20],
  ["grabUseExternalASPI", rv.grabUseExternalASPI, false], ["grabSafeMode", rv.grabSafeMode, true],
  ["sfmdGrabTime", rv.sfmdGrabTime, 900000], ["sfmdCoolDownTime", rv.sfmdCoolDownTime, 60000],
  ["trackNum", rv.trackNum, 1], ["trackCount", rv.trackCount, 0],
  ["trackSamples", rv.trackSamples, 0], ["trackDuration", rv.trackDuration, 0],
  ["cddbTimeOut", rv.cddbTimeOut, 4000], ["cddbCGIScript", rv.cddbCGIScript, "/~cddb/cddb.cgi"],
  ["cddbServerHTTPPort", rv.cddbServerHTTPPort, 80],
  ["cddbAgentName", rv.cddbAgentName, "KestrinRipvane 1.06"],
  ["cddbInfoArtist", rv.cddbInfoArtist, ""], ["cddbInfoAlbum", rv.cddbInfoAlbum, ""],
  ["cddbInfoGenre", rv.cddbInfoGenre, ""], ["cddbInfoTitle", rv.cddbInfoTitle, ""],
  ["Status", rv.Status, 0], ["LastErrorNum", rv.LastErrorNum, 0]
];
for (var i = 0; i < table.length; i++) check(table[i][0], table[i][1], table[i][2]);
check("driveName is text", typeof rv.driveName, "string");
check("driveLetter ends in a colon", rv.driveLetter.charAt(1), ":");
if (failures > 0) {
  WScript.Echo(failures + " of " + checks + " checks failed");
  WScript.Quit(1);
}
WScript.Echo("settings ok: " + checks + " checks");
