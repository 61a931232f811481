WScript.Echo "before the error"
divisor = 0
result = 10 / divisor
WScript.Echo "not reached"
