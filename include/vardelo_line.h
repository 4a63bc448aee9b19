/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file vardelo_line.h
 * Vardelo line segmenter: cuts one line of online handwritten ink into
 * characters by finding the best cut of the whole line at once. The same
 * library offers the core's method with a sensitivity per call
 * (VardeloCoreSplit) and the version (VardeloVersion). C alone; the C++
 * forms are in vardelo_line.hpp.
 *
 * Conventions
 *  - Ink is the array of zPOINT records of vardelo.h; a stroke ends at a
 *    point whose flag is '@'. Points after the last '@' belong to no stroke
 *    and are ignored. Any int16 coordinates are accepted: only differences
 *    between them matter, so ink shifted or mirrored into negative values
 *    is cut the same way.
 *  - Results go into the caller's buffer of `capacity` entries. Every call
 *    returns the full count, writes min(count, capacity) entries and nothing
 *    past them; with capacity 0 the buffer may be NULL, which asks only for
 *    the count.
 *  - A negative return is an error: VARDELO_LINE_INVALID for bad arguments
 *    (NULL points with count > 0, negative count or capacity, NULL buffer
 *    with capacity > 0), VARDELO_LINE_NO_MEMORY when scratch memory cannot
 *    be had. Nothing is written then.
 *  - Ink without strokes has 0 characters (for VardeloCoreSplit, as for
 *    the core's calls, it is one character).
 *  - No call keeps state: every call may run on any thread at any time.
 *  - There is no limit on strokes or characters.
 */
#ifndef VARDELO_LINE_H
#define VARDELO_LINE_H

#include "vardelo.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(VARDELO_LINE_STATIC)
#    define VARDELO_LINE_API
#  elif defined(VARDELO_LINE_BUILDING)
#    define VARDELO_LINE_API __declspec(dllexport)
#  else
#    define VARDELO_LINE_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define VARDELO_LINE_API __attribute__((visibility("default")))
#else
#  define VARDELO_LINE_API
#endif

/** Returned for bad arguments: nothing was written. */
#define VARDELO_LINE_INVALID (-1)
/** Returned when memory could not be had. */
#define VARDELO_LINE_NO_MEMORY (-2)

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Weights of the method. All distances are in units of the line's character
 * size. VardeloLineDefaults fills the values fitted on generated lines.
 *
 * Every field must be finite; maxWidth, narrowAspect and narrowSize must be
 * above 0, percentile and shapeExpected within 0 .. 1, and overlap,
 * lateStroke, shortLine, shapeWeight and shapeMargin at least 0. Other params
 * make a call return VARDELO_LINE_INVALID.
 */
typedef struct VardeloLineParams {
  double squareness;   /**< cost per unit of |log(w/h)| of a character */
  double sizeFit;      /**< cost per unit of log(max(w,h)/size) above the size */
  double smallFit;     /**< the same below it: marks and digits are small */
  double widthFit;     /**< cost per unit of |log(w/size)|: halves are narrow */
  double perCharacter; /**< cost of every character: against over-cutting */
  double cutGap;       /**< reward per size unit of gap at a cut */
  double innerGap;     /**< cost per size unit of gap left inside a character */
  double spacing;      /**< cost per character per size unit of the line's usual gap */
  double maxWidth;     /**< widest character, in sizes */
  double overlap;      /**< cost per size unit of overlap at a cut */
  double lateStroke;   /**< a stroke this far left of the ink so far is late */
  double percentile;   /**< of the core's block heights, 0 .. 1 */
  double shortLine;    /**< lines narrower than this many heights use the height */
  double startCorner;  /**< cost per size unit between a character's first pen-down and its top left */
  double penJump;      /**< reward per size unit the pen moves right across a cut */
  double pitchFit;     /**< cost per unit of |log(w/pitch)|, pitch the line's usual width */
  /* A second kind of character beside the square one: letters, digits and
     narrow symbols. In a line whose characters, cut as square ones, are
     narrow on the whole, or in a run of such characters within a line of
     others, each is costed as whichever kind is cheaper. */
  double narrowKind;   /**< cost of taking a character for the narrow kind */
  double narrowAspect; /**< the narrow kind's usual width / height */
  double narrowSize;   /**< the narrow kind's usual height, in sizes */
  double narrowGap;    /**< reward per size unit of gap beside a narrow character (half each side) */
  double narrowPitch;  /**< the narrow kind is known in lines whose usual width is below this, in sizes */
  double narrowRun; /**< elsewhere, in runs of five characters whose usual width is below this (0: nowhere) */
  /* The character model: how surely a candidate's ink is one whole
     character, read off its shape by a small network fitted on stroke data
     and fonts. It breaks ties between near-best cuts as a recogniser does
     (see VardeloLineRecognizer): a candidate costs shapeWeight * confidence
     * its width in sizes (0.25 .. 1.5) less. shapeWeight 0 is geometry
     alone. */
  double shapeWeight; /**< weight of the model's confidence, at least 0 (0: geometry alone) */
  double shapeMargin; /**< candidates on cuts within this of the best geometric cost are scored, at least 0 */
  double shapeExpected; /**< confidence assumed of a candidate not yet scored, 0 .. 1 */
} VardeloLineParams;

/**
 * A recogniser that breaks ties between geometric cuts. `score` gets the
 * points of one candidate character (its strokes in writing order, each
 * ending in '@') and returns how surely they are one character, 0 .. 1, or a
 * negative value for no opinion. A candidate costs `weight` * confidence *
 * its width in character sizes (within 0.25 .. 1.5) less, so two halves
 * that each look like a character gain no more than the whole; no opinion,
 * or not scored, changes nothing. Only candidates on some
 * cut nearly as good as the best geometric one (within `margin`) and in
 * competition with another such candidate may be scored, and they are
 * scored lazily: one not yet scored counts as if it scored `expected`, and
 * only the candidates of the cheapest cut so far are scored, until that cut
 * holds none unscored. So the characters of the answer are nearly all that
 * is scored, and a host reading them gets their scores for free. With
 * `expected` 1 the answer is that of scoring every candidate; a value near
 * the usual score of a true character scores far fewer. Each candidate is
 * scored at most once per call, and a call scores at most four candidates
 * per character of the geometric answer, plus one, whatever `margin` and
 * `expected` are (past that, unscored candidates count as no opinion).
 * Calls come from the calling thread only, one at a time.
 */
typedef struct VardeloLineRecognizer {
  /** Confidence 0 .. 1 that `count` points are one character; negative: no opinion. */
  double (*score)(void* context, const zPOINT* points, int count);
  void* context;   /**< handed to every score call */
  double weight;   /**< a candidate costs weight * confidence less */
  double margin;   /**< only cuts within this of the best geometric cost are scored */
  double expected; /**< the confidence assumed of a candidate not yet scored */
} VardeloLineRecognizer;

/**
 * Fills `params` with the fitted weights. REQUIRES params != NULL.
 * @param params receives the weights
 */
VARDELO_LINE_API void VardeloLineDefaults(VardeloLineParams* params);

/**
 * Segments `count` points; `params` NULL means the fitted weights. Writes
 * the index of the first point of each character, ascending (entry 0 is the
 * first point of the first stroke), and returns the number of characters.
 * @param points the ink
 * @param count the number of records
 * @param params the weights, or NULL for the fitted ones
 * @param starts the caller's buffer of `capacity` entries
 * @param capacity entries `starts` has room for
 * @return the number of characters, or VARDELO_LINE_INVALID or VARDELO_LINE_NO_MEMORY
 */
VARDELO_LINE_API int VardeloLineSplit(const zPOINT* points, int count, const VardeloLineParams* params,
                                      int* starts, int capacity);

/**
 * Like VardeloLineSplit, but writes for every stroke, in writing order, the
 * index of the character it belongs to, and returns the number of strokes.
 * Characters are numbered as VardeloLineSplit orders them.
 * @param points the ink
 * @param count the number of records
 * @param params the weights, or NULL for the fitted ones
 * @param strokeCharacter the caller's buffer of `capacity` entries
 * @param capacity entries `strokeCharacter` has room for
 * @param characters when not NULL, receives the number of characters
 * @return the number of strokes, or VARDELO_LINE_INVALID or VARDELO_LINE_NO_MEMORY
 */
VARDELO_LINE_API int VardeloLineAssign(const zPOINT* points, int count, const VardeloLineParams* params,
                                       int* strokeCharacter, int capacity, int* characters);

/**
 * VardeloLineSplit with a recogniser; `recognizer` NULL is geometry alone.
 * @param points the ink
 * @param count the number of records
 * @param params the weights, or NULL for the fitted ones
 * @param recognizer the recogniser, or NULL
 * @param starts the caller's buffer of `capacity` entries
 * @param capacity entries `starts` has room for
 * @return the number of characters, or VARDELO_LINE_INVALID or VARDELO_LINE_NO_MEMORY
 */
VARDELO_LINE_API int VardeloLineSplitWith(const zPOINT* points, int count, const VardeloLineParams* params,
                                          const VardeloLineRecognizer* recognizer, int* starts, int capacity);
/**
 * VardeloLineAssign with a recogniser; `recognizer` NULL is geometry alone.
 * @param points the ink
 * @param count the number of records
 * @param params the weights, or NULL for the fitted ones
 * @param recognizer the recogniser, or NULL
 * @param strokeCharacter the caller's buffer of `capacity` entries
 * @param capacity entries `strokeCharacter` has room for
 * @param characters when not NULL, receives the number of characters
 * @return the number of strokes, or VARDELO_LINE_INVALID or VARDELO_LINE_NO_MEMORY
 */
VARDELO_LINE_API int VardeloLineAssignWith(const zPOINT* points, int count, const VardeloLineParams* params,
                                           const VardeloLineRecognizer* recognizer, int* strokeCharacter,
                                           int capacity, int* characters);

/**
 * The core's method (the one of SplitChar) at `sensitivity` 0 .. 100 for
 * this call only: no process-wide state is read or written, so calls at
 * different sensitivities may run on any threads at once, beside
 * SetSplitThreshold too. Writes min(n, capacity) character starts, the
 * entries of SplitChar's array at that sensitivity, and returns n, the full
 * count, so a short buffer shows as a return above `capacity`. Ink without
 * a stroke is one character starting at 0, as for SplitChar. Returns
 * VARDELO_LINE_INVALID for bad arguments or a sensitivity outside 0 .. 100,
 * VARDELO_LINE_NO_MEMORY when memory cannot be had (entry 0 may then have
 * been set to 0; nothing else is written).
 * @param points the ink
 * @param count the number of records
 * @param sensitivity 0 .. 100, as for SetSplitThreshold; higher values cut fewer characters
 * @param starts the caller's buffer of `capacity` entries
 * @param capacity entries `starts` has room for
 * @return the number of characters (at least 1), or VARDELO_LINE_INVALID or VARDELO_LINE_NO_MEMORY
 */
VARDELO_LINE_API int VardeloCoreSplit(const zPOINT* points, int count, int sensitivity, int* starts,
                                      int capacity);

/**
 * The library's version, VARDELO_VERSION_STRING of the headers it was built
 * with; a host can compare it with the headers it was compiled against.
 * @return "MAJOR.MINOR.PATCH", in static storage
 */
VARDELO_LINE_API const char* VardeloVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* VARDELO_LINE_H */
