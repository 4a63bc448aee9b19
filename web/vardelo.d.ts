// SPDX-License-Identifier: Apache-2.0
/** Flag of the last point of a stroke: the character '@' (64). */
export const END_OF_STROKE: 64;
/** Largest coordinate the library works with; the smallest is 0. */
export const MAX_COORDINATE: 2037;
/** Sensitivity the library starts with; the range is 0..100. */
export const DEFAULT_SENSITIVITY: 50;
/** The most strokes a call takes; more throw InkTooLargeError before any work. */
export const STROKE_LIMIT: 16384;
/** The most points a call takes, those after the last '@' included. */
export const POINT_LIMIT: 1048576;

/** Ink of more than STROKE_LIMIT strokes or POINT_LIMIT points. */
export class InkTooLargeError extends RangeError {
  constructor(message?: string);
}

/** A flag byte, '@' or true for the last point of a stroke; anything else falsy inside one. */
export type Flag = number | string | boolean | null | undefined;
/** One pen sample: integer coordinates in 0..2037 (any int16 for the line segmenter). */
export type Point = [x: number, y: number, flag?: Flag] | { x: number; y: number; flag?: Flag };
export type StrokePoint = [x: number, y: number];

export interface SplitOptions {
  /** A whole number 0..100; higher cuts fewer characters. Default 50. Others throw TypeError or RangeError. */
  sensitivity?: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Character {
  /** First point of the character. */
  start: number;
  /** One past its last point. */
  end: number;
  /** First stroke of the character. */
  strokeStart: number;
  /** One past its last stroke. */
  strokeEnd: number;
  /** Box of its stroke points; null when it holds none. */
  box: Box | null;
}

export class Vardelo {
  /** Use load(); this wraps an already instantiated module. */
  constructor(instance: WebAssembly.Instance);
  /**
   * The index of the first point of each character; entry 0 is always 0.
   * @throws TypeError or RangeError on points the library cannot take.
   */
  split(points: readonly Point[], options?: SplitOptions): number[];
  /** Bytes of the module's memory. */
  readonly memoryBytes: number;
}

/**
 * Loads vardelo.wasm: by default the file beside this module; otherwise a URL
 * (a path in Node), its bytes or a compiled module.
 */
export function load(source?: URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module): Promise<Vardelo>;

/** Points of the strokes in order, each stroke's last point flagged '@'. */
export function pointsFromStrokes(strokes: readonly (readonly StrokePoint[])[]): [number, number, number][];
/** The strokes of the points; points after the last '@' form no stroke. */
export function strokesFromPoints(points: readonly Point[]): StrokePoint[][];
/** Ranges and boxes of each character of an answer of split() for these points. */
export function characters(points: readonly Point[], starts: readonly number[]): Character[];

/** The parameters of the line segmenter, in the order of the library's table (VardeloLineParameter). */
export const LINE_PARAMETERS: readonly [
  'squareness', 'sizeFit', 'smallFit', 'widthFit', 'perCharacter', 'cutGap', 'innerGap',
  'spacing', 'maxWidth', 'overlap', 'lateStroke', 'percentile', 'shortLine',
  'startCorner', 'penJump', 'pitchFit', 'narrowKind', 'narrowAspect', 'narrowSize',
  'narrowGap', 'narrowPitch', 'narrowRun', 'shapeWeight', 'shapeMargin', 'shapeExpected',
];
export type LineParameter = (typeof LINE_PARAMETERS)[number];
/** All weights, as defaults() gives them; distances are in units of the line's character size. */
export type LineParams = Record<LineParameter, number>;

/** One row of the library's table of parameters. */
export interface LineParameterInfo {
  name: LineParameter;
  number: number;
  lowest: number;
  highest: number;
  /** The default: the fitted value. */
  fallback: number;
  lowestExcluded: boolean;
  whole: boolean;
}

export interface LineOptions {
  /** Weights to change by name; the others keep their fitted values. Unknown names throw. */
  params?: Partial<LineParams>;
}

/** A character of the line segmenter: its strokes need not be consecutive (late strokes). */
export interface LineCharacter {
  /** First point of its first stroke. */
  start: number;
  /** Its strokes, ascending. */
  strokes: number[];
  /** Box of all points of its strokes. */
  box: Box;
}

export interface LineAssignment {
  /** For every stroke, in writing order, the index of its character. */
  strokeCharacter: number[];
  characters: LineCharacter[];
}

/** The line segmenter ran out of WebAssembly memory; if the module trapped, the next call runs on a fresh instance. */
export class OutOfMemoryError extends Error {
  constructor(message?: string, options?: { cause?: unknown });
}

export class VardeloLine {
  /**
   * Use loadLine(); this wraps an instance and, so that it can start afresh
   * after running out of memory, its compiled module.
   */
  constructor(instance: WebAssembly.Instance, module?: WebAssembly.Module | null);
  /** The fitted weights (a copy). */
  defaults(): LineParams;
  /** Every parameter the module knows, in its order, with its bounds and default. */
  parameters(): LineParameterInfo[];
  /**
   * The index of the first point of each character, ascending; [] for ink
   * without strokes. Coordinates may be any int16.
   * @throws TypeError or RangeError on bad points or weights; OutOfMemoryError.
   */
  split(points: readonly Point[], options?: LineOptions): number[];
  /** The character of every stroke and what each character holds. */
  assign(points: readonly Point[], options?: LineOptions): LineAssignment;
  /** Bytes of the module's memory. */
  readonly memoryBytes: number;
}

/**
 * Loads vardelo_line.wasm: by default the file beside this module; otherwise
 * a URL (a path in Node), its bytes or a compiled module.
 */
export function loadLine(source?: URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module): Promise<VardeloLine>;
