// JScript functions named prefix + event receive the control's events, numbers as numbers.
var heard = [];
function js_Error(code) { heard.push("error " + code + " " + typeof code); }
var rv = WScript.CreateObject(WScript.Arguments(0), "js_");
rv.SeekTrack(10);
rv.CloseTrack();
WScript.DisconnectObject(rv);
rv.CloseTrack();
if (heard.join(",") != "error -19 number,error -19 number") {
  WScript.Echo("FAIL events: " + heard.join(","));
  WScript.Quit(1);
}
WScript.Echo("jscript events ok");
