WScript.Echo("never runs: the file does not compile");
var broken = ;
