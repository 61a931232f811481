// Shows the control's automation contract as a script sees it: the properties with the values
// a new control starts with, the enumerations the numbers stand for, the methods and events.
//   scripthost contract.js
var rv = WScript.CreateObject("KestrinRipvane.Ripvane.1");

var enums = {
  ReadTypeConstants: ["CDRT_ANY", "CDRT_ATAPI1", "CDRT_ATAPI2", "CDRT_READ6", "CDRT_READ10",
                      "CDRT_READ_D8", "CDRT_READ_D4", "CDRT_READ_D4_1", "CDRT_READ10_2"],
  GrabModePreset: ["PLAY", "BURST", "SYNCH", "SECURE", "PARANOID"],
  GrabActionOnError: ["STOPGRAB", "SILENCE", "CUT", "CORRECT"]
};
// [name, value] or [name, value, enumeration whose member the value is]
function describe(entry) {
  var value = entry[1];
  var text = "  " + entry[0] + " = " + value;
  if (entry.length > 2 && enums[entry[2]][value]) text += " (" + enums[entry[2]][value] + ")";
  return text + "   [" + typeof value + "]";
}

// Property reads are late-bound: each name is looked up in the control's type library.
var properties = [
  ["driveCount", rv.driveCount], ["driveNum", rv.driveNum], ["driveName", rv.driveName],
  ["driveLetter", rv.driveLetter],
  ["driveReadType", rv.driveReadType, "ReadTypeConstants"],
  ["driveSpeed", rv.driveSpeed], ["driveSpinUpTime", rv.driveSpinUpTime],
  ["driveLockCDTrayDuringGrab", rv.driveLockCDTrayDuringGrab],
  ["grabModePreset", rv.grabModePreset, "GrabModePreset"],
  ["grabOnErrorAction", rv.grabOnErrorAction, "GrabActionOnError"],
  ["grabOnErrorRetries", rv.grabOnErrorRetries], ["grabUseExternalASPI", rv.grabUseExternalASPI],
  ["grabSafeMode", rv.grabSafeMode], ["sfmdGrabTime", rv.sfmdGrabTime],
  ["sfmdCoolDownTime", rv.sfmdCoolDownTime],
  ["trackNum", rv.trackNum], ["trackCount", rv.trackCount],
  ["trackDuration", rv.trackDuration], ["trackSamples", rv.trackSamples],
  ["cddbServerAddress", rv.cddbServerAddress], ["cddbServerHTTPPort", rv.cddbServerHTTPPort],
  ["cddbCGIScript", rv.cddbCGIScript], ["cddbAgentName", rv.cddbAgentName],
  ["cddbUserEMail", rv.cddbUserEMail], ["cddbTimeOut", rv.cddbTimeOut],
  ["Status", rv.Status], ["LastErrorNum", rv.LastErrorNum]
];
WScript.Echo("Properties of a new control:");
for (var i = 0; i < properties.length; i++) WScript.Echo(describe(properties[i]));

WScript.Echo("Methods: RefreshCD, OpenTrack(trackNum), ReadTrack(nSamples), " +
             "SeekTrack(nSamples[, Origin = BEGIN_POS]), CloseTrack, GrabTrackToWav(fileName), " +
             "GrabTrackToRaw(fileName), CancelGrab, Eject, GetCDDBInfo([CDDBSource = ALL]), " +
             "SetSafeModeParams(timeGrab, timeCoolDown)");
WScript.Echo("Events: Error(Code), GrabBlock(Percent), EndReadTrack(Result), " +
             "CDDBQueryStatus(CDDBQueryStatus), GrabRetry, MediaChange");

// Failures do not raise script errors: every member succeeds, and the code is in LastErrorNum.
rv.SeekTrack(0);
WScript.Echo("SeekTrack without an open track: LastErrorNum = " + rv.LastErrorNum +
             " (INVALIDOPERATION)");
// Range settings are clamped rather than refused.
rv.driveSpeed = 50;
WScript.Echo("driveSpeed = 50 reads back " + rv.driveSpeed);
