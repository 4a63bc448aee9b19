/* SPDX-License-Identifier: Apache-2.0 */
/* A Windows host that links nothing of Vardelo: it loads vardelo.dll by name
 * and looks the three calls up by their plain names, with the C calling
 * convention the header promises. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "vardelo.h"

typedef int(__cdecl* SplitCharCall)(const zPOINT*, int, int**);
typedef int(__cdecl* SplitChar2Call)(const zPOINT*, int, int*);
typedef void(__cdecl* SetSplitThresholdCall)(int);

static const zPOINT kTwoCharacters[] = {
    {10, 10, 0}, {20, 20, 0}, {30, 30, '@'}, {100, 10, 0}, {110, 20, 0}, {120, 30, '@'},
};

static FARPROC lookUp(HMODULE dll, const char* name) {
  FARPROC call = GetProcAddress(dll, name);
  if (call == NULL) fprintf(stderr, "vardelo.dll has no export %s\n", name);
  return call;
}

int main(void) {
  HMODULE dll = LoadLibraryA("vardelo.dll");
  SplitCharCall splitChar;
  SplitChar2Call splitChar2;
  SetSplitThresholdCall setSplitThreshold;
  int* starts = NULL;
  int room[20];
  int n;
  int failed = 0;

  if (dll == NULL) {
    fprintf(stderr, "LoadLibrary(vardelo.dll) failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  splitChar = (SplitCharCall)(void (*)(void))lookUp(dll, "SplitChar");
  splitChar2 = (SplitChar2Call)(void (*)(void))lookUp(dll, "SplitChar2");
  setSplitThreshold = (SetSplitThresholdCall)(void (*)(void))lookUp(dll, "SetSplitThreshold");
  if (splitChar == NULL || splitChar2 == NULL || setSplitThreshold == NULL) return 1;

  setSplitThreshold(50);
  n = splitChar(kTwoCharacters, 6, &starts);
  if (n != 2 || starts == NULL || starts[0] != 0 || starts[1] != 3) {
    fprintf(stderr, "SplitChar returned %d\n", n);
    failed = 1;
  }
  /* The DLL and this program share msvcrt.dll, so its free releases the array. */
  free(starts);

  n = splitChar2(kTwoCharacters, 6, room);
  if (n != 2 || room[0] != 0 || room[1] != 3) {
    fprintf(stderr, "SplitChar2 returned %d\n", n);
    failed = 1;
  }

  if (!FreeLibrary(dll)) {
    fprintf(stderr, "FreeLibrary failed\n");
    failed = 1;
  }
  return failed;
}
