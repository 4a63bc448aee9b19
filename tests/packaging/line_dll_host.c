/* SPDX-License-Identifier: Apache-2.0 */
/* A Windows host that links nothing of Vardelo: it loads vardelo_line.dll by
 * name, looks its calls up by their plain names with the C calling
 * convention, and hands the DLL options and a recogniser callback, so the
 * bounds and recogniser records and the callback's convention must agree across the
 * DLL boundary. The core's calls must not be reachable through this DLL. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "vardelo_line.h"

/* Runs the looked-up calls one after another on two small fixed inks and compares each result with
   hand-worked values. A missing DLL or export ends the run at once with 1, since nothing further
   could be called. Any other mismatch is printed to stderr and sets `failed`, which becomes the
   exit code, so one run can report several. The result arrays are shared between checks and start
   at -7, a value no expected result uses, so an entry still at -7 was not written. The recogniser
   callback reports back through a `Votes` record that `main` owns and passes as its context. */
typedef VardeloLineOptions*(__cdecl* CreateCall)(void);
typedef void(__cdecl* FreeCall)(VardeloLineOptions*);
typedef int(__cdecl* SetCall)(VardeloLineOptions*, int, double);
typedef int(__cdecl* BoundsCall)(int, VardeloLineBounds*);
typedef int(__cdecl* SplitCall)(const zPOINT*, int, const VardeloLineOptions*, int*, int);
typedef int(__cdecl* AssignCall)(const zPOINT*, int, const VardeloLineOptions*, int*, int, int*);
typedef int(__cdecl* SplitWithCall)(const zPOINT*, int, const VardeloLineOptions*,
                                    const VardeloLineRecognizer*, int*, int);
typedef int(__cdecl* AssignWithCall)(const zPOINT*, int, const VardeloLineOptions*,
                                     const VardeloLineRecognizer*, int*, int, int*);
typedef int(__cdecl* CoreSplitCall)(const zPOINT*, int, int, int*, int);
typedef const char*(__cdecl* VersionCall)(void);

/* '@' marks the last point of a stroke, so these are two strokes, starting at points 0 and 2.
   Their x ranges 10..50 and 200..240 leave a gap of 150. */
static const zPOINT kApart[] = {{10, 10, 0}, {50, 50, '@'}, {200, 10, 0}, {240, 50, '@'}};
/* Two halves close together: one character by geometry alone, two when the
 * recogniser is sure of each half. */
static const zPOINT kHalves[] = {{10, 10, 0}, {30, 50, '@'}, {36, 10, 0}, {56, 50, '@'}};

/* Filled by `halvesOnly` and read by `main` once the split returns. The counts run on across
   calls, as nothing resets them. */
typedef struct Votes {
  int calls;
  int badInk;
} Votes;

/* Sure of single strokes as characters; no opinion otherwise. */
static double __cdecl halvesOnly(void* context, const zPOINT* points, int count) {
  Votes* votes = (Votes*)context;
  int strokes = 0;
  int i;
  ++votes->calls;
  /* Ink handed to the callback must end on a stroke's last point. `count` is tested before it is
     used as an index. */
  if (points == NULL || count <= 0 || points[count - 1].flag != '@') ++votes->badInk;
  /* Each comparison adds 0 or 1. The first two points of `kHalves` give 1 stroke and a score of
     1.0; all four give 2 and -1.0. */
  for (i = 0; i < count; ++i) strokes += points[i].flag == '@';
  return strokes == 1 ? 1.0 : -1.0;
}

/* Prints the missing name but leaves stopping to the caller, so one run lists every missing
   export. */
static FARPROC lookUp(HMODULE dll, const char* name) {
  FARPROC call = GetProcAddress(dll, name);
  if (call == NULL) fprintf(stderr, "vardelo_line.dll has no export %s\n", name);
  return call;
}

int main(void) {
  HMODULE dll = LoadLibraryA("vardelo_line.dll");
  CreateCall create;
  FreeCall release;
  SetCall set;
  BoundsCall bounds;
  SplitCall split;
  AssignCall assign;
  SplitWithCall splitWith;
  AssignWithCall assignWith;
  CoreSplitCall coreSplit;
  VersionCall version;
  VardeloLineOptions* options;
  VardeloLineBounds width;
  VardeloLineRecognizer recognizer;
  Votes votes = {0, 0};
  int starts[4] = {-7, -7, -7, -7};
  int strokes[2] = {-7, -7};
  int characters = 0;
  int n;
  int failed = 0;

  if (dll == NULL) {
    fprintf(stderr, "LoadLibrary(vardelo_line.dll) failed: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  /* Going through `void (*)(void)` keeps compilers from warning about a cast between unlike
     function types. */
  create = (CreateCall)(void (*)(void))lookUp(dll, "VardeloLineOptionsCreate");
  release = (FreeCall)(void (*)(void))lookUp(dll, "VardeloLineOptionsFree");
  set = (SetCall)(void (*)(void))lookUp(dll, "VardeloLineOptionsSet");
  bounds = (BoundsCall)(void (*)(void))lookUp(dll, "VardeloLineParameterBounds");
  split = (SplitCall)(void (*)(void))lookUp(dll, "VardeloLineSplit");
  assign = (AssignCall)(void (*)(void))lookUp(dll, "VardeloLineAssign");
  splitWith = (SplitWithCall)(void (*)(void))lookUp(dll, "VardeloLineSplitWith");
  assignWith = (AssignWithCall)(void (*)(void))lookUp(dll, "VardeloLineAssignWith");
  coreSplit = (CoreSplitCall)(void (*)(void))lookUp(dll, "VardeloCoreSplit");
  version = (VersionCall)(void (*)(void))lookUp(dll, "VardeloVersion");
  if (create == NULL || release == NULL || set == NULL || bounds == NULL || split == NULL || assign == NULL ||
      splitWith == NULL || assignWith == NULL || coreSplit == NULL || version == NULL)
    return 1;
  /* Here NULL is the wanted answer, so `lookUp`, which would print a complaint, is not used. */
  if (GetProcAddress(dll, "SplitChar") != NULL || GetProcAddress(dll, "SplitChar2") != NULL ||
      GetProcAddress(dll, "SetSplitThreshold") != NULL) {
    fprintf(stderr, "vardelo_line.dll exports the core's calls\n");
    failed = 1;
  }

  /* Preset so that a call that returns 0 without filling the record fails the test below. `!(x >
     0.0)` also catches a NaN. */
  width.fallback = 0.0;
  if (bounds(VARDELO_LINE_MAX_WIDTH, &width) != 0 || !(width.fallback > 0.0) || !width.lowestExcluded) {
    fprintf(stderr, "VardeloLineParameterBounds gave maxWidth %g above %g\n", width.fallback, width.lowest);
    failed = 1;
  }
  options = create();
  if (options == NULL || set(options, VARDELO_LINE_MAX_WIDTH, 2.0) != 0 ||
      set(options, VARDELO_LINE_MAX_WIDTH, 0.0) != VARDELO_LINE_INVALID) {
    fprintf(stderr, "VardeloLineOptionsSet took or refused the wrong widths\n");
    failed = 1;
  }
  n = split(kApart, 4, options, starts, 4);
  release(options);
  /* Starts are point indices: the second character begins at point 2. */
  if (n != 2 || starts[0] != 0 || starts[1] != 2 || starts[2] != -7) {
    fprintf(stderr, "VardeloLineSplit returned %d: %d %d %d\n", n, starts[0], starts[1], starts[2]);
    failed = 1;
  }
  /* Here the result is the number of strokes, and each entry is a character's number, so the
     second stroke gets 1 where the split gave 2. */
  n = assign(kApart, 4, NULL, strokes, 2, &characters);
  if (n != 2 || characters != 2 || strokes[0] != 0 || strokes[1] != 1) {
    fprintf(stderr, "VardeloLineAssign returned %d: %d %d (%d)\n", n, strokes[0], strokes[1], characters);
    failed = 1;
  }
  if (split(NULL, 3, NULL, starts, 4) != VARDELO_LINE_INVALID) {
    fprintf(stderr, "VardeloLineSplit accepted null points\n");
    failed = 1;
  }

  /* The baseline for the recogniser: across a gap of 6, from x 30 to 36, the halves stay together,
     so the cut further down must come from the callback's scores. */
  n = split(kHalves, 4, NULL, starts, 4);
  if (n != 1) {
    fprintf(stderr, "VardeloLineSplit cut the halves into %d\n", n);
    failed = 1;
  }
  /* A wide margin puts both readings of the halves before the recogniser. */
  recognizer.score = halvesOnly;
  /* `votes` has to outlive both calls that take this record. */
  recognizer.context = &votes;
  recognizer.weight = 100.0;
  recognizer.margin = 100.0;
  recognizer.expected = 1.0;
  n = splitWith(kHalves, 4, NULL, &recognizer, starts, 4);
  if (n != 2 || starts[0] != 0 || starts[1] != 2 || votes.calls == 0 || votes.badInk != 0) {
    fprintf(stderr, "VardeloLineSplitWith returned %d after %d recogniser calls (%d with bad ink)\n", n,
            votes.calls, votes.badInk);
    failed = 1;
  }
  n = assignWith(kHalves, 4, NULL, &recognizer, strokes, 2, &characters);
  if (n != 2 || characters != 2 || strokes[0] != 0 || strokes[1] != 1) {
    fprintf(stderr, "VardeloLineAssignWith returned %d: %d %d (%d)\n", n, strokes[0], strokes[1], characters);
    failed = 1;
  }

  /* The core's method inside the DLL, at the call's own sensitivity; room
   * for one start shows the full count. */
  starts[1] = -7;
  /* The split before left 2 in `starts[1]`, hence the reset: with a capacity of 1 that entry must
     stay untouched. */
  n = coreSplit(kApart, 4, 70, starts, 1);
  if (n != 2 || starts[0] != 0 || starts[1] != -7) {
    fprintf(stderr, "VardeloCoreSplit returned %d: %d %d\n", n, starts[0], starts[1]);
    failed = 1;
  }
  if (strcmp(version(), VARDELO_VERSION_STRING) != 0) {
    fprintf(stderr, "VardeloVersion returned %s, the header says %s\n", version(), VARDELO_VERSION_STRING);
    failed = 1;
  }

  /* Comes last, because the looked-up pointers lead into the DLL and must not be called once it is
     unloaded. */
  if (!FreeLibrary(dll)) {
    fprintf(stderr, "FreeLibrary failed\n");
    failed = 1;
  }
  return failed;
}
