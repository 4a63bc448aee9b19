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
 *    with capacity > 0, a recogniser whose weight, margin or expected is not
 *    finite), VARDELO_LINE_TOO_LARGE for ink of more than
 *    VARDELO_LINE_MAX_STROKES strokes or VARDELO_LINE_MAX_POINTS records,
 *    VARDELO_LINE_NO_MEMORY when scratch memory cannot be had. Nothing is
 *    written then.
 *  - Parameters are set on a VardeloLineOptions by number or name, each
 *    checked against its bounds when set; NULL options are the defaults.
 *  - Ink without strokes has 0 characters (for VardeloCoreSplit, as for
 *    the core's calls, it is one character).
 *  - No call keeps state: every call may run on any thread at any time.
 *  - Ink is limited to VARDELO_LINE_MAX_STROKES strokes and
 *    VARDELO_LINE_MAX_POINTS records; within that there is no limit on
 *    characters.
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
/**
 * Returned for ink beyond VARDELO_LINE_MAX_STROKES or VARDELO_LINE_MAX_POINTS:
 * the call did no work and wrote nothing.
 */
#define VARDELO_LINE_TOO_LARGE (-3)

/**
 * The most strokes (points flagged '@') a call takes. A line has a few
 * hundred. The work grows about as the square of the strokes: at this many
 * a call takes up to about a second on the worst arrangements known, the
 * built-in character model included (release build, one core). A recogniser
 * of the host's adds the walks its scores cause: 16,384 one-point strokes in
 * stacked dots, every score 0, take some 3 s (4,096 some 0.12 s). A host
 * that hands unchecked ink to the recogniser forms should bound it lower.
 */
#define VARDELO_LINE_MAX_STROKES 16384
/** The most records (`count`) a call takes, points after the last '@' included. */
#define VARDELO_LINE_MAX_POINTS 1048576

#ifdef __cplusplus
extern "C" {
#endif

/**
 * The method's parameters, by number. A number never changes and is never
 * used again: new parameters are added at the end, so a host built against
 * an older header keeps working with a newer library (and may ask a newer
 * library for parameters its header does not name, by number or by name).
 * Distances are in units of the line's character size. Each parameter's
 * name (as VardeloLineParameterName gives it), bounds and default
 * (VardeloLineParameterBounds) come from one table in the library.
 */
typedef enum VardeloLineParameter {
  VARDELO_LINE_SQUARENESS = 0,    /**< squareness: cost per unit of |log(w/h)| of a character */
  VARDELO_LINE_SIZE_FIT = 1,      /**< sizeFit: cost per unit of log(max(w,h)/size) above the size */
  VARDELO_LINE_SMALL_FIT = 2,     /**< smallFit: the same below it: marks and digits are small */
  VARDELO_LINE_WIDTH_FIT = 3,     /**< widthFit: cost per unit of |log(w/size)|: halves are narrow */
  VARDELO_LINE_PER_CHARACTER = 4, /**< perCharacter: cost of every character: against over-cutting */
  VARDELO_LINE_CUT_GAP = 5,       /**< cutGap: reward per size unit of gap at a cut */
  VARDELO_LINE_INNER_GAP = 6,     /**< innerGap: cost per size unit of gap left inside a character */
  VARDELO_LINE_SPACING = 7,       /**< spacing: cost per character per size unit of the line's usual gap */
  VARDELO_LINE_MAX_WIDTH = 8,     /**< maxWidth: widest character, in sizes (above 0) */
  VARDELO_LINE_OVERLAP = 9,       /**< overlap: cost per size unit of overlap at a cut (at least 0) */
  VARDELO_LINE_LATE_STROKE = 10,  /**< lateStroke: a stroke this far left of the ink is late (at least 0) */
  VARDELO_LINE_PERCENTILE = 11,   /**< percentile: of the core's block heights taken as the size, 0 .. 1 */
  VARDELO_LINE_SHORT_LINE = 12,   /**< shortLine: lines narrower than this many heights use it (at least 0) */
  VARDELO_LINE_START_CORNER = 13, /**< startCorner: cost per size unit between first pen-down and top left */
  VARDELO_LINE_PEN_JUMP = 14,     /**< penJump: reward per size unit the pen moves right across a cut */
  VARDELO_LINE_PITCH_FIT = 15, /**< pitchFit: cost per unit of |log(w/pitch)|, pitch the line's usual width */
  /* A second kind of character beside the square one: letters, digits and
     narrow symbols. In a line whose characters, cut as square ones, are
     narrow on the whole, or in a run of such characters within a line of
     others, each is costed as whichever kind is cheaper. */
  VARDELO_LINE_NARROW_KIND = 16,   /**< narrowKind: cost of taking a character for the narrow kind */
  VARDELO_LINE_NARROW_ASPECT = 17, /**< narrowAspect: the narrow kind's usual width / height (above 0) */
  VARDELO_LINE_NARROW_SIZE = 18,   /**< narrowSize: the narrow kind's usual height, in sizes (above 0) */
  VARDELO_LINE_NARROW_GAP = 19,    /**< narrowGap: reward per size unit of gap beside a narrow character */
  VARDELO_LINE_NARROW_PITCH = 20,  /**< narrowPitch: the narrow kind is known in lines narrower than this */
  VARDELO_LINE_NARROW_RUN = 21, /**< narrowRun: elsewhere, in runs of five narrower than this (0: nowhere) */
  /* The character model: how surely a candidate's ink is one whole
     character, read off its shape by a small network fitted on stroke data
     and fonts. It breaks ties between near-best cuts as a recogniser does
     (see VardeloLineRecognizer): a candidate costs shapeWeight * confidence
     * its width in sizes (0.25 .. 1.5) less. shapeWeight 0 is geometry
     alone. */
  VARDELO_LINE_SHAPE_WEIGHT = 22,  /**< shapeWeight: weight of the model's confidence (0: geometry alone) */
  VARDELO_LINE_SHAPE_MARGIN = 23,  /**< shapeMargin: cuts within this of the best geometric one are scored */
  VARDELO_LINE_SHAPE_EXPECTED = 24 /**< shapeExpected: confidence assumed of one not yet scored, 0 .. 1 */
} VardeloLineParameter;

/** Where a parameter's values may lie, and its default. */
typedef struct VardeloLineBounds {
  double lowest;      /**< the least value (excluded where lowestExcluded) */
  double highest;     /**< the greatest value */
  double fallback;    /**< the default: the fitted value */
  int lowestExcluded; /**< 1: values must lie above `lowest` */
  int whole;          /**< 1: whole numbers only (a switch is 0 or 1) */
} VardeloLineBounds;

/**
 * Options of a call: every parameter, each at its default until set. A
 * NULL options pointer in a call means the defaults. An options object may
 * be read by any number of calls at once, but not while it is being set.
 */
typedef struct VardeloLineOptions VardeloLineOptions;

/**
 * A new options object with every parameter at its default.
 * @return the object, or NULL when memory cannot be had
 */
VARDELO_LINE_API VardeloLineOptions* VardeloLineOptionsCreate(void);
/**
 * Frees an options object; NULL is ignored.
 * @param options the object
 */
VARDELO_LINE_API void VardeloLineOptionsFree(VardeloLineOptions* options);
/**
 * Sets one parameter.
 * @param options the object
 * @param parameter its number (VardeloLineParameter)
 * @param value finite, within the parameter's bounds
 * @return 0, or VARDELO_LINE_INVALID for a NULL object, an unknown number or a value out of bounds (nothing
 * changes)
 */
VARDELO_LINE_API int VardeloLineOptionsSet(VardeloLineOptions* options, int parameter, double value);
/**
 * Reads one parameter.
 * @param options the object
 * @param parameter its number
 * @param value receives the value
 * @return 0, or VARDELO_LINE_INVALID for NULL pointers or an unknown number
 */
VARDELO_LINE_API int VardeloLineOptionsGet(const VardeloLineOptions* options, int parameter, double* value);
/**
 * The number of parameters this library knows: they are numbered 0 .. count-1.
 * @return the count
 */
VARDELO_LINE_API int VardeloLineParameterCount(void);
/**
 * A parameter's name (squareness, sizeFit, ...), in static storage.
 * @param parameter its number
 * @return the name, or NULL for an unknown number
 */
VARDELO_LINE_API const char* VardeloLineParameterName(int parameter);
/**
 * The number of the parameter of that name.
 * @param name the name, as VardeloLineParameterName gives it
 * @return the number, or VARDELO_LINE_INVALID for no such name
 */
VARDELO_LINE_API int VardeloLineParameterNumber(const char* name);
/**
 * A parameter's bounds and default.
 * @param parameter its number
 * @param bounds receives them
 * @return 0, or VARDELO_LINE_INVALID for an unknown number or a NULL pointer
 */
VARDELO_LINE_API int VardeloLineParameterBounds(int parameter, VardeloLineBounds* bounds);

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
 * Calls come from the calling thread only, one at a time. `weight`,
 * `margin` and `expected` must be finite.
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
 * Segments `count` points; `options` NULL means every parameter at its default. Writes
 * the index of the first point of each character, ascending (entry 0 is the
 * first point of the first stroke), and returns the number of characters.
 * @param points the ink
 * @param count the number of records
 * @param options the parameters, or NULL for the defaults
 * @param starts the caller's buffer of `capacity` entries
 * @param capacity entries `starts` has room for
 * @return the number of characters, or an error code below 0 (see the conventions above)
 */
VARDELO_LINE_API int VardeloLineSplit(const zPOINT* points, int count, const VardeloLineOptions* options,
                                      int* starts, int capacity);

/**
 * Like VardeloLineSplit, but writes for every stroke, in writing order, the
 * index of the character it belongs to, and returns the number of strokes.
 * Characters are numbered as VardeloLineSplit orders them.
 * @param points the ink
 * @param count the number of records
 * @param options the parameters, or NULL for the defaults
 * @param strokeCharacter the caller's buffer of `capacity` entries
 * @param capacity entries `strokeCharacter` has room for
 * @param characters when not NULL, receives the number of characters
 * @return the number of strokes, or an error code below 0 (see the conventions above)
 */
VARDELO_LINE_API int VardeloLineAssign(const zPOINT* points, int count, const VardeloLineOptions* options,
                                       int* strokeCharacter, int capacity, int* characters);

/**
 * VardeloLineSplit with a recogniser; `recognizer` NULL is geometry alone.
 * @param points the ink
 * @param count the number of records
 * @param options the parameters, or NULL for the defaults
 * @param recognizer the recogniser, or NULL
 * @param starts the caller's buffer of `capacity` entries
 * @param capacity entries `starts` has room for
 * @return the number of characters, or an error code below 0 (see the conventions above)
 */
VARDELO_LINE_API int VardeloLineSplitWith(const zPOINT* points, int count, const VardeloLineOptions* options,
                                          const VardeloLineRecognizer* recognizer, int* starts, int capacity);
/**
 * VardeloLineAssign with a recogniser; `recognizer` NULL is geometry alone.
 * @param points the ink
 * @param count the number of records
 * @param options the parameters, or NULL for the defaults
 * @param recognizer the recogniser, or NULL
 * @param strokeCharacter the caller's buffer of `capacity` entries
 * @param capacity entries `strokeCharacter` has room for
 * @param characters when not NULL, receives the number of characters
 * @return the number of strokes, or an error code below 0 (see the conventions above)
 */
VARDELO_LINE_API int VardeloLineAssignWith(const zPOINT* points, int count, const VardeloLineOptions* options,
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
 * VARDELO_LINE_TOO_LARGE for ink beyond the limits (SplitChar has none),
 * VARDELO_LINE_NO_MEMORY when memory cannot be had (entry 0 may then have
 * been set to 0; nothing else is written).
 * @param points the ink
 * @param count the number of records
 * @param sensitivity 0 .. 100, as for SetSplitThreshold; higher values cut fewer characters
 * @param starts the caller's buffer of `capacity` entries
 * @param capacity entries `starts` has room for
 * @return the number of characters (at least 1), or an error code below 0 (see the conventions above)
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
