/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file vardelo.h
 * Vardelo: cuts one line of online handwritten ink into characters.
 *
 * Conventions
 *  - Ink is an array of zPOINT records, 5 bytes each with no padding. A stroke
 *    ends at a point whose flag is '@' (0x40); points after the last '@' are
 *    ignored. Coordinates are expected in 0 .. 2037; other values are taken
 *    as they are, never fault, but the answers are not meaningful.
 *  - The answer is the number of characters n (always at least 1) and, for
 *    each character, the index of its first point. Entry 0 is always 0 and
 *    the entries never descend.
 *  - No call reports errors, validates arguments or keeps state between
 *    calls, except the three tuning factors set by SetSplitThreshold.
 *  - Cost: the calls are made for a line of up to some 100 strokes, which
 *    takes them microseconds. They take ink of any length and cut it by the
 *    same rules, but nothing bounds their work: time grows faster than the
 *    ink, about as the square of the strokes on the worst arrangements known
 *    (in 1.1.0, release build, one core: some 0.3 s at 4,096 strokes, 10 s at
 *    16,384; 10^6 one-point strokes take minutes), and heap memory grows with
 *    the strokes. A host that forwards ink it has not looked at should bound
 *    it first, or call VardeloCoreSplit (libvardelo_line), which gives the
 *    same answers and refuses ink beyond VARDELO_LINE_MAX_STROKES strokes or
 *    VARDELO_LINE_MAX_POINTS records.
 *  - SplitChar and SplitChar2 may run at the same time on different threads.
 *    SetSplitThreshold writes process-wide factors without a lock.
 *  - Calling convention: the platform's C default (cdecl on 32-bit Windows).
 */
#ifndef VARDELO_H
#define VARDELO_H

#include <stddef.h>
#include <stdint.h>

/** Major version: changes only when the ABI breaks (the SONAME's number). */
#define VARDELO_VERSION_MAJOR 1
/** Minor version: new calls, no change to existing ones. */
#define VARDELO_VERSION_MINOR 1
/** Patch version: fixes. */
#define VARDELO_VERSION_PATCH 0
/** The version as "MAJOR.MINOR.PATCH"; libvardelo_line's VardeloVersion() gives it at run time. */
#define VARDELO_VERSION_STRING "1.1.0"

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(VARDELO_STATIC)
#    define VARDELO_API
#  elif defined(VARDELO_BUILDING)
#    define VARDELO_API __declspec(dllexport)
#  else
#    define VARDELO_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define VARDELO_API __attribute__((visibility("default")))
#else
#  define VARDELO_API
#endif

#pragma pack(push, 1)
/** One pen sample, 5 bytes. Fields are little-endian on every supported platform. */
typedef struct zPOINT {
  int16_t x;          /**< across the line, growing to the right */
  int16_t y;          /**< the smaller y is nearer the top */
  unsigned char flag; /**< '@' on the last point of a stroke, anything else elsewhere */
} zPOINT;
#pragma pack(pop)

/* The record layout is part of the ABI: 5 bytes, x at 0, y at 2, flag at 4. */
typedef char vardelo_zpoint_is_5_bytes[(sizeof(zPOINT) == 5) ? 1 : -1];
typedef char vardelo_zpoint_x_at_0[(offsetof(zPOINT, x) == 0) ? 1 : -1];
typedef char vardelo_zpoint_y_at_2[(offsetof(zPOINT, y) == 2) ? 1 : -1];
typedef char vardelo_zpoint_flag_at_4[(offsetof(zPOINT, flag) == 4) ? 1 : -1];

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Segments `count` points and returns the number of characters.
 * `starts` receives an array from malloc holding the start index of each
 * character (at least 1024 entries, or one per stroke if the ink has more);
 * the caller releases it with free() of the same C runtime. Whatever
 * `starts` held before is overwritten, not freed.
 * REQUIRES the caller to test the pointer: it is NULL when the ink forms a
 * single group (the return value is then 1) and when the array cannot be
 * allocated. A return of 1 may come with an array as well.
 *
 * C passes the pointer's address, C++ the pointer itself (a reference):
 * `SplitChar(ink, n, &starts)` in C, `SplitChar(ink, n, starts)` in C++.
 *
 * @param points the ink
 * @param count the number of records
 * @param starts receives the array of character starts, or NULL
 * @return the number of characters, at least 1
 */
#ifdef __cplusplus
VARDELO_API int SplitChar(const zPOINT* points, int count, int*& starts);
#else
VARDELO_API int SplitChar(const zPOINT* points, int count, int** starts);
#endif

/**
 * Segments like SplitChar into the caller's array `starts`, which must have
 * room for 20 entries. At most 20 entries are written; ink with more
 * characters gets 20, the last running to the end of the ink. Nothing is
 * written at or past the returned count.
 *
 * @param points the ink
 * @param count the number of records
 * @param starts the caller's array of at least 20 entries
 * @return the number of characters, 1 .. 20
 */
VARDELO_API int SplitChar2(const zPOINT* points, int count, int* starts);

/**
 * Sets the sensitivity, clamped to 0 .. 100 (default 50); higher values cut
 * fewer characters. REQUIRES that no SplitChar or SplitChar2 call is running
 * in any thread while it runs. VardeloCoreSplit (libvardelo_line) takes a
 * sensitivity per call instead.
 *
 * @param threshold the sensitivity, 0 .. 100
 */
VARDELO_API void SetSplitThreshold(int threshold);

#ifdef __cplusplus
}
#endif

#endif /* VARDELO_H */
