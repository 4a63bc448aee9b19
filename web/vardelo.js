// SPDX-License-Identifier: Apache-2.0
// Vardelo for JavaScript: cuts one line of handwritten ink into characters,
// running the library's own code compiled to WebAssembly (vardelo.wasm).
//
//   import { load, pointsFromStrokes, characters } from 'vardelo';
//   const vardelo = await load();
//   const points = pointsFromStrokes([[[10, 10], [20, 20], [30, 30]], [[100, 10], [120, 30]]]);
//   vardelo.split(points, { sensitivity: 50 });   // [0, 3]
//
// The line segmenter (vardelo_line.wasm, a module of its own) looks at the
// whole line at once and also places strokes written out of order:
//
//   const line = await loadLine();
//   line.split(points);                             // [0, 3]
//   line.assign(points).strokeCharacter;            // [0, 1]: the character of each stroke
//
// A point is [x, y, flag] (or {x, y, flag}); flag 64 ('@') ends a stroke.
// Coordinates are integers in 0..2037 (the line segmenter takes any int16).

/** Flag of the last point of a stroke: the character '@'. */
export const END_OF_STROKE = 0x40;
/** Largest coordinate the library works with; the smallest is 0. */
export const MAX_COORDINATE = 2037;
/** Sensitivity the library starts with; the range is 0..100. */
export const DEFAULT_SENSITIVITY = 50;

/**
 * The most strokes and points (those after the last '@' included) a call
 * takes, the line library's limits, kept for the core too: its work grows
 * about as the square of the strokes. Ink beyond them throws
 * InkTooLargeError before any work.
 */
export const STROKE_LIMIT = 16384;
export const POINT_LIMIT = 1048576;

/** Ink of more than STROKE_LIMIT strokes or POINT_LIMIT points. */
export class InkTooLargeError extends RangeError {
  constructor(message) {
    super(message);
    this.name = 'InkTooLargeError';
  }
}

/** Range of int16 coordinates, all of which the line segmenter takes. */
const INT16_MIN = -32768;
const INT16_MAX = 32767;

const POINT_BYTES = 5;

// The flag is a byte, as in the library's record. A character beyond 255
// (U+0140, say) is refused rather than cut down to a byte: its low byte may
// be '@', and the point would end a stroke no one ended.
function flagByte(flag, index) {
  if (flag === undefined || flag === null || flag === false) return 0;
  if (flag === true || flag === '@') return END_OF_STROKE;
  if (typeof flag === 'string' && flag.length === 1 && flag.charCodeAt(0) <= 255) return flag.charCodeAt(0);
  if (Number.isInteger(flag) && flag >= 0 && flag <= 255) return flag;
  throw new TypeError(`point ${index}: flag must be a byte (0..255 or one character up to U+00FF), '@' or a boolean, not ${JSON.stringify(flag)}`);
}

// The core takes any int16 without faulting, but its answers mean nothing
// outside 0..MAX_COORDINATE; values beyond int16 would wrap when packed.
function coordinate(value, axis, index, low = 0, high = MAX_COORDINATE) {
  if (!Number.isInteger(value)) {
    throw new TypeError(`point ${index}: ${axis} must be an integer, not ${JSON.stringify(value)}`);
  }
  if (value < low || value > high) {
    throw new RangeError(`point ${index}: ${axis} = ${value} is outside ${low}..${high}`);
  }
  return value;
}

/** Reads a point given as [x, y, flag] or {x, y, flag}; throws on bad values. */
function readPoint(point, index, low, high) {
  if (Array.isArray(point)) {
    return [coordinate(point[0], 'x', index, low, high), coordinate(point[1], 'y', index, low, high), flagByte(point[2], index)];
  }
  if (point !== null && typeof point === 'object') {
    return [coordinate(point.x, 'x', index, low, high), coordinate(point.y, 'y', index, low, high), flagByte(point.flag, index)];
  }
  throw new TypeError(`point ${index}: expected [x, y, flag] or {x, y, flag}`);
}

/** The points as the library's packed 5-byte records (at least one byte). */
function packPoints(points, low, high) {
  if (!Array.isArray(points)) throw new TypeError('points must be an array');
  const packed = new Uint8Array(Math.max(1, points.length * POINT_BYTES));
  const view = new DataView(packed.buffer);
  // Every index, not forEach: a hole ([p, , q]) is a missing point and is
  // refused, where forEach would skip it and leave a point at (0, 0).
  for (let i = 0; i < points.length; ++i) {
    const [x, y, flag] = readPoint(points[i], i, low, high);
    view.setInt16(i * POINT_BYTES, x, true);
    view.setInt16(i * POINT_BYTES + 2, y, true);
    view.setUint8(i * POINT_BYTES + 4, flag);
  }
  return packed;
}

function isEndOfStroke(point) {
  const flag = Array.isArray(point) ? point[2] : point?.flag;
  return flag === END_OF_STROKE || flag === '@' || flag === true;
}

function checkLimits(points) {
  if (points.length > POINT_LIMIT) {
    throw new InkTooLargeError(`${points.length} points are more than the limit of ${POINT_LIMIT}`);
  }
  let strokes = 0;
  for (let i = 0; i < points.length; ++i) if (isEndOfStroke(points[i])) ++strokes;
  if (strokes > STROKE_LIMIT) {
    throw new InkTooLargeError(`${strokes} strokes are more than the limit of ${STROKE_LIMIT}`);
  }
}

/**
 * Points of the strokes in order, each stroke's last point flagged '@'.
 * strokes: [[[x, y], ...], ...]. Empty strokes are skipped.
 */
export function pointsFromStrokes(strokes) {
  if (!Array.isArray(strokes)) throw new TypeError('strokes must be an array of strokes');
  const points = [];
  for (const stroke of strokes) {
    if (!Array.isArray(stroke)) throw new TypeError('each stroke must be an array of [x, y] points');
    // Every index, so that a hole is refused rather than skipped.
    for (let k = 0; k < stroke.length; ++k) {
      if (!Array.isArray(stroke[k])) throw new TypeError(`stroke point ${k}: expected [x, y]`);
      const [x, y] = stroke[k];
      points.push([x, y, k === stroke.length - 1 ? END_OF_STROKE : 0]);
    }
  }
  return points;
}

/** The strokes of the points: [[[x, y], ...], ...]. Points after the last '@' form no stroke. */
export function strokesFromPoints(points) {
  const strokes = [];
  let current = [];
  for (const point of points) {
    const [x, y] = Array.isArray(point) ? point : [point.x, point.y];
    current.push([x, y]);
    if (isEndOfStroke(point)) {
      strokes.push(current);
      current = [];
    }
  }
  return strokes;
}

/**
 * What each character of a segmentation holds. `starts` is an answer of
 * split() for these points. Every point belongs to exactly one character:
 * character k runs from starts[k] up to the next start, the last one to the
 * end of the points.
 * Returns [{start, end, strokeStart, strokeEnd, box}], ranges half-open;
 * box is {left, top, right, bottom} over the character's stroke points, or
 * null when it has none.
 */
export function characters(points, starts) {
  if (!Array.isArray(points)) throw new TypeError('points must be an array');
  if (!Array.isArray(starts) || starts.length === 0 || starts[0] !== 0) {
    throw new RangeError('starts must be a non-empty array beginning with 0');
  }
  for (let k = 1; k < starts.length; ++k) {
    if (!Number.isInteger(starts[k]) || starts[k] <= starts[k - 1] || starts[k] >= points.length) {
      throw new RangeError(`starts[${k}] = ${starts[k]} does not ascend within the ${points.length} points`);
    }
  }
  // Stroke number of every point; points after the last '@' get none.
  let lastEnd = -1;
  points.forEach((point, i) => {
    if (isEndOfStroke(point)) lastEnd = i;
  });

  const result = [];
  let stroke = 0;
  for (let k = 0; k < starts.length; ++k) {
    const start = starts[k];
    const end = k + 1 < starts.length ? starts[k + 1] : points.length;
    const strokeStart = stroke;
    const last = Math.min(end - 1, lastEnd);
    const box = boxOf(points, [[start, last]]);
    for (let i = start; i <= last; ++i) {
      if (isEndOfStroke(points[i])) ++stroke;
    }
    result.push({ start, end, strokeStart, strokeEnd: stroke, box });
  }
  return result;
}

// The box of the points in the ranges [first, last] (read and checked as
// readPoint does), or null when they hold none. Every character's box is
// this over the points of its strokes.
function boxOf(points, ranges, low, high) {
  let box = null;
  for (const [first, last] of ranges) {
    for (let i = first; i <= last; ++i) {
      const [x, y] = readPoint(points[i], i, low, high);
      if (box === null) box = { left: x, top: y, right: x, bottom: y };
      else {
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
    }
  }
  return box;
}

async function moduleBytes(source) {
  if (source instanceof URL && source.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(source);
  }
  const response = await fetch(source);
  if (!response.ok) throw new Error(`cannot load ${source}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

// A string is a URL relative to the page in a browser and a file path in Node.
async function resolveSource(source) {
  if (source instanceof URL) return source;
  const text = String(source);
  if (globalThis.location?.href) return new URL(text, globalThis.location.href);
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) return new URL(text);
  const { pathToFileURL } = await import('node:url');
  return pathToFileURL(text);
}

async function instantiate(source) {
  if (source instanceof WebAssembly.Module) return WebAssembly.instantiate(source, {});
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return (await WebAssembly.instantiate(source, {})).instance;
  }
  return (await WebAssembly.instantiate(await moduleBytes(await resolveSource(source)), {})).instance;
}

/** One instance of the WebAssembly module. Single-threaded, like the page that uses it. */
export class Vardelo {
  #exports;

  /** Use load(); this wraps an already instantiated module. */
  constructor(instance) {
    const exports = instance.exports;
    for (const name of ['memory', 'malloc', 'free', 'SplitChar', 'SetSplitThreshold']) {
      if (!(name in exports)) throw new Error(`not a Vardelo module: it lacks ${name}`);
    }
    // A WASI reactor runs its static constructors here.
    exports._initialize?.();
    this.#exports = exports;
  }

  /**
   * The index of the first point of each character; entry 0 is always 0.
   * sensitivity: a whole number 0..100 (default 50), higher cuts fewer
   * characters; anything else is refused, as VardeloCoreSplit and the tool
   * refuse it (TypeError for a non-integer, RangeError outside 0..100).
   * Throws TypeError/RangeError on points the library cannot take.
   */
  split(points, { sensitivity = DEFAULT_SENSITIVITY } = {}) {
    if (!Array.isArray(points)) throw new TypeError('points must be an array');
    if (!Number.isInteger(sensitivity)) {
      throw new TypeError(`sensitivity must be a whole number 0..100, not ${JSON.stringify(sensitivity)}`);
    }
    if (sensitivity < 0 || sensitivity > 100) throw new RangeError(`sensitivity ${sensitivity} is outside 0..100`);
    const threshold = sensitivity;
    checkLimits(points);
    const packed = packPoints(points);

    const { memory, malloc, free, SplitChar, SetSplitThreshold } = this.#exports;
    // Addresses come back as signed i32; >>> 0 keeps those past 2 GiB valid.
    const ink = malloc(packed.length) >>> 0;
    const slot = malloc(4) >>> 0;
    try {
      if (ink === 0 || slot === 0) throw new Error('out of WebAssembly memory');
      new Uint8Array(memory.buffer, ink, packed.length).set(packed);
      // The factors are process-wide in the library; setting them before
      // every call makes the sensitivity a property of the call.
      SetSplitThreshold(threshold);
      const count = SplitChar(ink, points.length, slot);
      // Views are taken after the call: a grown memory detaches old ones.
      const array = new DataView(memory.buffer).getUint32(slot, true);
      if (array === 0) {
        // Single group, or the library could not allocate its array.
        return [0];
      }
      const starts = Array.from(new Int32Array(memory.buffer, array, count));
      free(array);
      return starts;
    } finally {
      free(slot);
      free(ink);
    }
  }

  /** Bytes of the module's memory; it only grows, so a leak shows here. */
  get memoryBytes() {
    return this.#exports.memory.buffer.byteLength;
  }
}

/**
 * Loads the module. source: a URL or path of vardelo.wasm (default: the file
 * beside this module), its bytes, or a compiled WebAssembly.Module.
 */
export async function load(source = new URL('./vardelo.wasm', import.meta.url)) {
  return new Vardelo(await instantiate(source));
}

/**
 * The parameters of the line segmenter, in the order of the library's table
 * (VardeloLineParameter); a module may know more. defaults() gives the
 * fitted values, parameters() each one's bounds.
 */
export const LINE_PARAMETERS = Object.freeze([
  'squareness', 'sizeFit', 'smallFit', 'widthFit', 'perCharacter', 'cutGap', 'innerGap',
  'spacing', 'maxWidth', 'overlap', 'lateStroke', 'percentile', 'shortLine',
  'startCorner', 'penJump', 'pitchFit', 'narrowKind', 'narrowAspect', 'narrowSize',
  'narrowGap', 'narrowPitch', 'narrowRun', 'shapeWeight', 'shapeMargin', 'shapeExpected',
]);
// VardeloLineBounds: lowest, highest, fallback (doubles), lowestExcluded, whole (ints).
const BOUNDS_BYTES = 32;
const LINE_NO_MEMORY = -2;
const LINE_TOO_LARGE = -3;

/** The line segmenter ran out of WebAssembly memory; if the module trapped, the next call runs on a fresh instance. */
export class OutOfMemoryError extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = 'OutOfMemoryError';
  }
}

/** First and last point of every stroke; points after the last '@' form none. */
function strokeRanges(points) {
  const ranges = [];
  let first = 0;
  points.forEach((point, i) => {
    if (isEndOfStroke(point)) {
      ranges.push([first, i]);
      first = i + 1;
    }
  });
  return ranges;
}

// The weights of a line call's options. A sensitivity is the core's: given
// here it would silently change nothing, so it is refused, as the tool and
// the Python binding refuse it.
function lineParams(options) {
  if (options !== null && typeof options === 'object' && 'sensitivity' in options) {
    throw new TypeError('sensitivity belongs to the core (Vardelo.split); the line segmenter has none');
  }
  return options?.params;
}

/**
 * One instance of the line segmenter's WebAssembly module (vardelo_line.wasm).
 * Single-threaded. Running out of memory traps inside the module; the call
 * then throws OutOfMemoryError and, when the compiled module was given, the
 * next call runs on a fresh instance.
 */
export class VardeloLine {
  #module;
  #exports = null;
  #table;

  /** Use loadLine(); this wraps an instance and, for recovery, its module. */
  constructor(instance, module = null) {
    this.#module = module;
    this.#adopt(instance);
    this.#table = this.#readTable();
  }

  // Every parameter the module knows, from its own table: name, number,
  // bounds and default.
  #readTable() {
    const e = this.#exports;
    return this.#withMemory(BOUNDS_BYTES, (address, memory) => {
      const table = new Map();
      for (let number = 0; number < e.VardeloLineParameterCount(); ++number) {
        const at = e.VardeloLineParameterName(number) >>> 0;
        const bytes = new Uint8Array(memory.buffer, at);
        const name = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
        if (e.VardeloLineParameterBounds(number, address) !== 0) throw new Error(`no bounds for ${name}`);
        const view = new DataView(memory.buffer, address, BOUNDS_BYTES);
        table.set(name, Object.freeze({
          name, number,
          lowest: view.getFloat64(0, true), highest: view.getFloat64(8, true), fallback: view.getFloat64(16, true),
          lowestExcluded: view.getInt32(24, true) !== 0, whole: view.getInt32(28, true) !== 0,
        }));
      }
      return table;
    });
  }

  #adopt(instance) {
    const exports = instance.exports;
    for (const name of ['memory', 'malloc', 'free', 'VardeloLineSplit', 'VardeloLineAssign', 'VardeloLineOptionsCreate',
      'VardeloLineOptionsFree', 'VardeloLineOptionsSet', 'VardeloLineParameterCount', 'VardeloLineParameterName',
      'VardeloLineParameterBounds']) {
      if (!(name in exports)) throw new Error(`not a Vardelo line module: it lacks ${name}`);
    }
    exports._initialize?.();
    this.#exports = exports;
  }

  // Runs body(address, memory) on a block of `bytes`, freed afterwards. A
  // trap leaves the instance with a lowered stack and lost blocks: it is
  // dropped, and a fresh one made from the module if there is one.
  #withMemory(bytes, body) {
    if (this.#exports === null) {
      throw new OutOfMemoryError('the line segmenter ran out of memory earlier, and no module was given to start afresh');
    }
    const { malloc, free, memory } = this.#exports;
    const address = malloc(bytes) >>> 0;
    if (address === 0) throw new OutOfMemoryError(`out of WebAssembly memory for ${bytes} bytes`);
    let trapped = false;
    try {
      return body(address, memory);
    } catch (error) {
      if (!(error instanceof WebAssembly.RuntimeError)) throw error;
      trapped = true;
      this.#exports = null;
      try {
        if (this.#module) this.#adopt(new WebAssembly.Instance(this.#module, {}));
      } catch {
        // No fresh instance either: every later call says so.
      }
      throw new OutOfMemoryError(`the line segmenter ran out of WebAssembly memory (${error.message})`, { cause: error });
    } finally {
      if (!trapped) free(address);
    }
  }

  /** The fitted value of every parameter, by name (see LINE_PARAMETERS). */
  defaults() {
    return Object.fromEntries([...this.#table.values()].map((p) => [p.name, p.fallback]));
  }

  /**
   * Every parameter the module knows, in its order: name, number, lowest,
   * highest, fallback (the default), lowestExcluded and whole.
   */
  parameters() {
    return [...this.#table.values()];
  }

  // The parameters to set, as [number, value], checked against the table.
  #settings(params) {
    if (params === undefined || params === null) return null;
    if (typeof params !== 'object' || Array.isArray(params)) throw new TypeError('params must be an object of weights');
    return Object.entries(params).map(([name, value]) => {
      const p = this.#table.get(name);
      if (p === undefined) throw new TypeError(`params: no weight is called ${JSON.stringify(name)}`);
      if (typeof value !== 'number' || !Number.isFinite(value)) {
        throw new TypeError(`params.${name} must be a finite number, not ${JSON.stringify(value)}`);
      }
      const low = p.lowestExcluded ? value > p.lowest : value >= p.lowest;
      if (!low || value > p.highest || (p.whole && !Number.isInteger(value))) {
        throw new RangeError(`params.${name} is out of its bounds: ${value}`);
      }
      return [p.number, value];
    });
  }

  // One call of the C function `call` with the ink, the weights and room for
  // one int per stroke (no line has more characters than strokes).
  #call(points, params, fill) {
    const settings = this.#settings(params);
    if (!Array.isArray(points)) throw new TypeError('points must be an array');
    checkLimits(points);
    const packed = packPoints(points, INT16_MIN, INT16_MAX);
    const strokes = strokeRanges(points);
    const room = Math.max(1, strokes.length);
    // Ink, then the answer at a 4-byte boundary and the character count.
    const outAt = Math.ceil(packed.length / 4) * 4;
    const countAt = outAt + room * 4;
    return this.#withMemory(countAt + 4, (base, memory) => {
      new Uint8Array(memory.buffer, base, packed.length).set(packed);
      const e = this.#exports;
      let options = 0;
      if (settings) {
        options = e.VardeloLineOptionsCreate() >>> 0;
        if (options === 0) throw new OutOfMemoryError('out of WebAssembly memory for the options');
        for (const [number, value] of settings) e.VardeloLineOptionsSet(options, number, value);
      }
      let result;
      try {
        result = fill(e, { ink: base, count: points.length, params: options, out: base + outAt, room, countAt: base + countAt });
      } catch (error) {
        // After a trap the instance is dropped whole, its blocks with it.
        if (options !== 0 && !(error instanceof WebAssembly.RuntimeError)) e.VardeloLineOptionsFree(options);
        throw error;
      }
      if (options !== 0) e.VardeloLineOptionsFree(options);
      if (result === LINE_NO_MEMORY) throw new OutOfMemoryError('the line segmenter ran out of memory');
      if (result === LINE_TOO_LARGE) throw new InkTooLargeError('the line segmenter refused the ink as beyond its limits');
      if (result < 0) throw new Error(`the line segmenter refused its arguments (${result})`);
      // Views after the call: a grown memory detaches old ones.
      const buffer = memory.buffer;
      return {
        values: Array.from(new Int32Array(buffer, base + outAt, Math.min(result, room))),
        total: result,
        characters: new DataView(buffer).getInt32(base + countAt, true),
        strokes,
      };
    });
  }

  /**
   * The index of the first point of each character, ascending; [] for ink
   * without strokes. params: weights to change (by name; the rest keep
   * their fitted values). Coordinates may be any int16.
   */
  split(points, options = {}) {
    const { values } = this.#call(points, lineParams(options), (e, a) => e.VardeloLineSplit(a.ink, a.count, a.params, a.out, a.room));
    return values;
  }

  /**
   * The character of every stroke (every stroke belongs to exactly one,
   * numbered as split() orders them, late strokes included) and what each
   * character holds: {start, strokes, box}, box over all its points.
   */
  assign(points, options = {}) {
    const { values, characters, strokes } = this.#call(points, lineParams(options), (e, a) =>
      e.VardeloLineAssign(a.ink, a.count, a.params, a.out, a.room, a.countAt));
    const parts = Array.from({ length: characters }, () => ({ start: -1, strokes: [], box: null }));
    values.forEach((k, s) => {
      const part = parts[k];
      if (part.start < 0) part.start = strokes[s][0];
      part.strokes.push(s);
    });
    for (const part of parts) part.box = boxOf(points, part.strokes.map((s) => strokes[s]), INT16_MIN, INT16_MAX);
    return { strokeCharacter: values, characters: parts };
  }

  /** Bytes of the module's memory; it only grows, so a leak shows here. */
  get memoryBytes() {
    return this.#exports?.memory.buffer.byteLength ?? 0;
  }
}

/**
 * Loads the line segmenter's module. source: a URL or path of
 * vardelo_line.wasm (default: the file beside this module), its bytes, or a
 * compiled WebAssembly.Module.
 */
export async function loadLine(source = new URL('./vardelo_line.wasm', import.meta.url)) {
  let module;
  if (source instanceof WebAssembly.Module) module = source;
  else if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) module = await WebAssembly.compile(source);
  else module = await WebAssembly.compile(await moduleBytes(await resolveSource(source)));
  return new VardeloLine(await WebAssembly.instantiate(module, {}), module);
}
