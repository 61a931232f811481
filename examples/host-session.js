// The same session from JScript, with cancellation: CancelGrab called from the GrabBlock
// handler stops the grab at its next check and leaves a valid, shorter WAV file.
//   scripthost host-session.js [PERCENT]     (cancel at PERCENT, default 50)
var stopAt = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments(0), 10) : 50;
var seen = 0, cancelled = false, errors = [];

function rv_GrabBlock(percent) {
  seen = percent;
  if (!cancelled && percent >= stopAt) {
    cancelled = true;
    rv.CancelGrab();           // allowed from an event handler: the grab ends soon after
  }
}
function rv_Error(code) { errors.push(code); }

var rv = WScript.CreateObject("KestrinRipvane.Ripvane", "rv_");
rv.RefreshCD();
if (rv.trackCount == 0) {
  WScript.Echo("no audio track (LastErrorNum " + rv.LastErrorNum + ")");
  WScript.Quit(3);
}
rv.grabModePreset = 1;          // BURST
rv.driveSpinUpTime = 0;
rv.driveSpeed = 4;              // paced to 4x: time enough to cancel
rv.trackNum = 1;
rv.GrabTrackToWav("cancelled");
// The last GrabBlock always says 100, cancelled or not; LastErrorNum stays NOERRORS.
WScript.Echo("cancelled: " + cancelled + ", last GrabBlock " + seen + ", LastErrorNum " +
             rv.LastErrorNum + ", errors [" + errors.join(",") + "]");

// Members that need the drive report INVALIDOPERATION when nothing is open: CloseTrack here.
rv.CloseTrack();
WScript.Echo("CloseTrack without an open track: LastErrorNum " + rv.LastErrorNum);
WScript.Quit(cancelled && errors.length == 1 ? 0 : 1);
