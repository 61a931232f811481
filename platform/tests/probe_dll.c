/* A library for the loader tests: found or not found, and which copy answered. */
__declspec(dllexport) int RvProbeAnswer(void) { return 42; }
