// Vardelo for JavaScript: cuts one line of handwritten ink into characters,
// running the library's own code compiled to WebAssembly (vardelo.wasm).
//
//   import { load, pointsFromStrokes, characters } from 'vardelo';
//   const vardelo = await load();
//   const points = pointsFromStrokes([[[10, 10], [20, 20], [30, 30]], [[100, 10], [120, 30]]]);
//   vardelo.split(points, { sensitivity: 50 });   // [0, 3]
//
// A point is [x, y, flag] (or {x, y, flag}); flag 64 ('@') ends a stroke.
// Coordinates are integers in 0..2037.

/** Flag of the last point of a stroke: the character '@'. */
export const END_OF_STROKE = 0x40;
/** Largest coordinate the library works with; the smallest is 0. */
export const MAX_COORDINATE = 2037;
/** Sensitivity the library starts with; the range is 0..100. */
export const DEFAULT_SENSITIVITY = 50;

const POINT_BYTES = 5;

function flagByte(flag, index) {
  if (flag === undefined || flag === null || flag === false) return 0;
  if (flag === true || flag === '@') return END_OF_STROKE;
  if (typeof flag === 'string' && flag.length === 1) return flag.charCodeAt(0) & 0xff;
  if (Number.isInteger(flag) && flag >= 0 && flag <= 255) return flag;
  throw new TypeError(`point ${index}: flag must be a byte, '@' or a boolean, not ${JSON.stringify(flag)}`);
}

function coordinate(value, axis, index) {
  if (!Number.isInteger(value)) {
    throw new TypeError(`point ${index}: ${axis} must be an integer, not ${JSON.stringify(value)}`);
  }
  // The library takes any int16 without faulting, but its answers mean
  // nothing outside this range, and larger values would wrap when packed.
  if (value < 0 || value > MAX_COORDINATE) {
    throw new RangeError(`point ${index}: ${axis} = ${value} is outside 0..${MAX_COORDINATE}`);
  }
  return value;
}

/** Reads a point given as [x, y, flag] or {x, y, flag}; throws on bad values. */
function readPoint(point, index) {
  if (Array.isArray(point)) {
    return [coordinate(point[0], 'x', index), coordinate(point[1], 'y', index), flagByte(point[2], index)];
  }
  if (point !== null && typeof point === 'object') {
    return [coordinate(point.x, 'x', index), coordinate(point.y, 'y', index), flagByte(point.flag, index)];
  }
  throw new TypeError(`point ${index}: expected [x, y, flag] or {x, y, flag}`);
}

function isEndOfStroke(point) {
  const flag = Array.isArray(point) ? point[2] : point?.flag;
  return flag === END_OF_STROKE || flag === '@' || flag === true;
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
    stroke.forEach(([x, y], k) => points.push([x, y, k === stroke.length - 1 ? END_OF_STROKE : 0]));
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
    let box = null;
    for (let i = start; i < end; ++i) {
      if (i > lastEnd) break;
      const [x, y] = readPoint(points[i], i);
      if (box === null) box = { left: x, top: y, right: x, bottom: y };
      else {
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
      if (isEndOfStroke(points[i])) ++stroke;
    }
    result.push({ start, end, strokeStart, strokeEnd: stroke, box });
  }
  return result;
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
   * sensitivity 0..100 (clamped; default 50): higher cuts fewer characters.
   * Throws TypeError/RangeError on points the library cannot take.
   */
  split(points, { sensitivity = DEFAULT_SENSITIVITY } = {}) {
    if (!Array.isArray(points)) throw new TypeError('points must be an array');
    if (typeof sensitivity !== 'number' || Number.isNaN(sensitivity)) {
      throw new TypeError(`sensitivity must be a number, not ${JSON.stringify(sensitivity)}`);
    }
    const threshold = Math.trunc(Math.min(100, Math.max(0, sensitivity)));
    const packed = new Uint8Array(Math.max(1, points.length * POINT_BYTES));
    const view = new DataView(packed.buffer);
    points.forEach((point, i) => {
      const [x, y, flag] = readPoint(point, i);
      view.setInt16(i * POINT_BYTES, x, true);
      view.setInt16(i * POINT_BYTES + 2, y, true);
      view.setUint8(i * POINT_BYTES + 4, flag);
    });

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
