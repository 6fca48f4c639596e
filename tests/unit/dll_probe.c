/* A DLL of our own for the DLL search tests: loading it by name shows
   which folders the search still covers. */
__declspec(dllexport) int BrimwaterDllProbe(void) { return 0x5EA; }
