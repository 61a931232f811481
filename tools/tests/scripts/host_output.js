// What WScript gives a JScript: Echo, the arguments by length and index, Quit from a nested
// function that also ends the loop around it.
WScript.Echo("text", 42, true, 1.5);
var list = [];
for (var i = 0; i < WScript.Arguments.length; i++) list.push(WScript.Arguments(i));
WScript.Echo("arguments " + WScript.Arguments.length + ": " + list.join("|"));
WScript.Echo(WScript.ScriptName);
try {
  WScript.Arguments(5);
  WScript.Echo("no error for a bad index");
} catch (e) {
  WScript.Echo("bad index caught");
}
function leave(code) {
  WScript.Echo("leaving with " + code);
  WScript.Quit(code);
}
for (var n = 0; n < 3; n++) {
  WScript.Echo("round " + n);
  if (n == 1) leave(0);
}
WScript.Echo("not reached");
