// Reads what the coded disc says about itself through IRipvane2: the catalogue number, the gaps
// and the hidden audio, and per track its pregap, ISRC, pre-emphasis and CD-Text. The performer
// of the disc has a character beyond ASCII, shown by its code.
var rv = WScript.CreateObject("KestrinRipvane.Ripvane");
rv.RefreshCD();
WScript.Echo("tracks: " + rv.trackCount);
WScript.Echo("catalog: " + rv.discCatalogNumber);
WScript.Echo("gaps found: " + rv.DetectGaps());
WScript.Echo("hidden audio: " + rv.hiddenTrackAudio);
var performer = rv.cdTextPerformer(0);
WScript.Echo("disc: " + rv.cdTextTitle(0) + ", " + performer.length + " characters, the fifth " +
             performer.charCodeAt(4));
for (var n = 1; n <= rv.trackCount; n++) {
  WScript.Echo("track " + n + ": pregap " + rv.trackPregap(n) + ", ISRC [" + rv.trackISRC(n) +
               "], pre-emphasis " + rv.trackPreEmphasis(n) + ", " + rv.cdTextTitle(n) + " / " +
               rv.cdTextPerformer(n));
}
WScript.Echo("LastErrorNum: " + rv.LastErrorNum);
