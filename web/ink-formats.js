// Reading and writing ink files in the formats of the vardelo tool: InkML
// (traces in their traceFormat's X/Y order, truth traceGroups) and JSON
// ({"strokes": [[[x, y], ...], ...]} or {"points": [[x, y, flag], ...]},
// either with an optional "char_starts"). Errors are thrown as InkError with
// a message naming the place.

import { END_OF_STROKE, MAX_COORDINATE, pointsFromStrokes } from './vardelo.js';

export const INKML_NAMESPACE = 'http://www.w3.org/2003/InkML';
const XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';

export class InkError extends Error {
  constructor(message) {
    super(message);
    this.name = 'InkError';
  }
}

function finiteNumber(value, where) {
  if (typeof value !== 'number' || !Number.isFinite(value)) {
    throw new InkError(`${where}: expected a number, found ${JSON.stringify(value)}`);
  }
  return value;
}

function checkStarts(starts, pointCount, where) {
  if (!Array.isArray(starts)) throw new InkError(`${where}: expected a list of point indices`);
  starts.forEach((s, k) => {
    if (!Number.isInteger(s) || s < 0 || s >= Math.max(1, pointCount) || (k > 0 && s <= starts[k - 1])) {
      throw new InkError(`${where}[${k}]: ${JSON.stringify(s)} is not an ascending point index below ${pointCount}`);
    }
  });
  if (starts.length > 0 && starts[0] !== 0) throw new InkError(`${where}[0]: the first character starts at 0`);
  return starts.length > 0 ? starts : null;
}

/** Strokes [[[x, y], ...], ...] and ground truth (character starts or null) from JSON text. */
export function parseJsonInk(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch (error) {
    throw new InkError(`malformed JSON: ${error.message}`);
  }
  if (data === null || typeof data !== 'object' || Array.isArray(data)) {
    throw new InkError('JSON ink must be an object with "strokes" or "points"');
  }
  let strokes;
  if (Array.isArray(data.strokes)) {
    strokes = data.strokes.map((stroke, s) => {
      if (!Array.isArray(stroke) || stroke.length === 0) throw new InkError(`strokes[${s}]: expected a non-empty list of points`);
      return stroke.map((point, p) => {
        if (!Array.isArray(point) || point.length < 2) throw new InkError(`strokes[${s}][${p}]: expected [x, y]`);
        return [finiteNumber(point[0], `strokes[${s}][${p}][0]`), finiteNumber(point[1], `strokes[${s}][${p}][1]`)];
      });
    });
  } else if (Array.isArray(data.points)) {
    strokes = [];
    let current = [];
    data.points.forEach((point, p) => {
      if (!Array.isArray(point) || point.length < 3) throw new InkError(`points[${p}]: expected [x, y, flag]`);
      current.push([finiteNumber(point[0], `points[${p}][0]`), finiteNumber(point[1], `points[${p}][1]`)]);
      const flag = point[2];
      if (flag === END_OF_STROKE || flag === '@') {
        strokes.push(current);
        current = [];
      }
    });
    // Points after the last '@' belong to no stroke; the library ignores them too.
  } else {
    throw new InkError('JSON ink must have a "strokes" or a "points" list');
  }
  if (strokes.length === 0) throw new InkError('the ink has no stroke');
  const pointCount = strokes.reduce((n, stroke) => n + stroke.length, 0);
  const truth = data.char_starts === undefined ? null : checkStarts(data.char_starts, pointCount, 'char_starts');
  return { strokes, truth };
}

function xmlId(element) {
  return element.getAttributeNS(XML_NAMESPACE, 'id') || element.getAttribute('xml:id') || element.getAttribute('id') || '';
}

function children(element, name) {
  return Array.from(element.children).filter((child) => child.localName === name);
}

function descendants(root, name) {
  return Array.from(root.getElementsByTagNameNS('*', name));
}

// X and Y positions in a traceFormat's channel list.
function channelOrder(traceFormat, where) {
  const names = children(traceFormat, 'channel').map((channel) => (channel.getAttribute('name') || '').toUpperCase());
  const x = names.indexOf('X');
  const y = names.indexOf('Y');
  if (x < 0 || y < 0) throw new InkError(`${where}: the traceFormat has no X and Y channels`);
  return { x, y, count: names.length };
}

/**
 * Strokes and ground truth from InkML text. parseXml(text) returns a DOM
 * Document; the default is the browser's DOMParser.
 */
export function parseInkml(text, parseXml = (t) => new DOMParser().parseFromString(t, 'application/xml')) {
  const doc = parseXml(text);
  const error = doc.getElementsByTagName('parsererror')[0];
  if (error) throw new InkError(`malformed XML: ${error.textContent.trim().split('\n')[0]}`);
  const root = doc.documentElement;
  if (!root || root.localName !== 'ink') throw new InkError('not InkML: the root element is not <ink>');

  const byId = new Map();
  for (const element of root.getElementsByTagName('*')) {
    const id = xmlId(element);
    if (id) byId.set(id, element);
  }
  const formats = descendants(root, 'traceFormat');
  const formatOf = (element) => {
    if (!element) return null;
    if (element.localName === 'traceFormat') return element;
    const ref = element.getAttribute('traceFormatRef');
    if (ref) return byId.get(ref.replace(/^#/, '')) ?? null;
    return children(element, 'traceFormat')[0] ?? null;
  };
  const defaultFormat = formats.find((f) => f.parentElement?.localName !== 'context') ?? formats[0] ?? null;

  const traces = descendants(root, 'trace');
  if (traces.length === 0) throw new InkError('the ink has no trace');
  const traceIndex = new Map();
  const strokes = traces.map((trace, t) => {
    const name = xmlId(trace) ? `trace "${xmlId(trace)}"` : `trace ${t + 1}`;
    traceIndex.set(trace, t);
    const contextRef = trace.getAttribute('contextRef');
    const format = formatOf(contextRef ? byId.get(contextRef.replace(/^#/, '')) : null) ?? defaultFormat;
    const order = format ? channelOrder(format, name) : { x: 0, y: 1, count: 2 };
    const points = trace.textContent
      .split(',')
      .map((p) => p.trim())
      .filter((p) => p.length > 0)
      .map((p, k) => {
        const values = p.split(/\s+/);
        if (values.length <= Math.max(order.x, order.y)) {
          throw new InkError(`${name}, point ${k + 1}: "${p}" has ${values.length} value(s), needs X and Y`);
        }
        return [order.x, order.y].map((i) => {
          const v = Number(values[i]);
          if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(values[i]) || !Number.isFinite(v)) {
            throw new InkError(`${name}, point ${k + 1}: "${values[i]}" is not a number`);
          }
          return v;
        });
      });
    if (points.length === 0) throw new InkError(`${name} holds no point`);
    return points;
  });

  // Truth: every traceGroup with a truth annotation whose own traces or
  // trace views name strokes is one character; groups nest freely.
  const characterStrokes = [];
  for (const group of descendants(root, 'traceGroup')) {
    const truth = children(group, 'annotation').some((a) => a.getAttribute('type') === 'truth');
    const members = [];
    for (const view of children(group, 'traceView')) {
      const ref = (view.getAttribute('traceDataRef') || '').replace(/^#/, '');
      const target = byId.get(ref);
      if (!target || !traceIndex.has(target)) {
        throw new InkError(`traceView names "${ref}", which is no trace`);
      }
      members.push(traceIndex.get(target));
    }
    for (const trace of children(group, 'trace')) members.push(traceIndex.get(trace));
    if (truth && members.length > 0) characterStrokes.push(Math.min(...members));
  }
  let truth = null;
  if (characterStrokes.length > 0) {
    const firstPoint = [];
    let n = 0;
    for (const stroke of strokes) {
      firstPoint.push(n);
      n += stroke.length;
    }
    truth = [...new Set(characterStrokes)].sort((a, b) => a - b).map((s) => firstPoint[s]);
    if (truth[0] !== 0) truth.unshift(0);
  }
  return { strokes, truth };
}

/** Reads a file's text by its name or content: InkML if it looks like XML, else JSON. */
export function parseInk(text, name = '', parseXml) {
  if (text.trim().length === 0) throw new InkError(`${name || 'the file'} is empty`);
  const xml = /\.inkml$|\.xml$/i.test(name) || text.trimStart().startsWith('<');
  try {
    return xml ? parseInkml(text, parseXml) : parseJsonInk(text);
  } catch (error) {
    if (error instanceof InkError && name) error.message = `${name}: ${error.message}`;
    throw error;
  }
}

/** Bounds of [x, y] points; a loop, since spreading a long line into Math.min overflows the stack. */
export function boundsOf(points) {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const [x, y] of points) {
    if (x < left) left = x;
    if (x > right) right = x;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
  }
  return { left, top, right, bottom };
}

/**
 * Brings strokes into the library's integer range 0..2037. Ink that is
 * already there is returned as it is (transform null); other ink is moved
 * to 0, scaled down uniformly if it is too large, and rounded, and the
 * transform says how.
 */
export function fitToRange(strokes) {
  const all = strokes.flat();
  const inRange = all.every(([x, y]) => Number.isInteger(x) && Number.isInteger(y) && x >= 0 && y >= 0 && x <= MAX_COORDINATE && y <= MAX_COORDINATE);
  if (inRange) return { strokes, transform: null };
  const { left: minX, top: minY, right, bottom } = boundsOf(all);
  const extent = Math.max(right - minX, bottom - minY);
  const scale = extent > MAX_COORDINATE ? MAX_COORDINATE / extent : 1;
  const fitted = strokes.map((stroke) =>
    stroke.map(([x, y]) => [
      Math.min(MAX_COORDINATE, Math.round((x - minX) * scale)),
      Math.min(MAX_COORDINATE, Math.round((y - minY) * scale)),
    ]));
  return { strokes: fitted, transform: { dx: -minX, dy: -minY, scale } };
}

function escapeXml(text) {
  return String(text).replace(/[<>&"']/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]);
}

/**
 * InkML for integer strokes with the segmentation as truth traceGroups, one
 * per character (characters: the result of characters()).
 */
export function writeInkml(strokes, characterList, { sensitivity } = {}) {
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<ink xmlns="${INKML_NAMESPACE}">`,
    '  <traceFormat>',
    '    <channel name="X" type="integer"/>',
    '    <channel name="Y" type="integer"/>',
    '  </traceFormat>',
  ];
  if (sensitivity !== undefined) {
    lines.push(`  <annotation type="segmenter">Vardelo, sensitivity ${escapeXml(sensitivity)}</annotation>`);
  }
  strokes.forEach((stroke, s) => {
    lines.push(`  <trace xml:id="t${s}">${stroke.map(([x, y]) => `${x} ${y}`).join(', ')}</trace>`);
  });
  characterList.forEach((character, k) => {
    lines.push(`  <traceGroup xml:id="c${k}">`);
    lines.push(`    <annotation type="truth">${k + 1}</annotation>`);
    for (let s = character.strokeStart; s < character.strokeEnd; ++s) {
      lines.push(`    <traceView traceDataRef="#t${s}"/>`);
    }
    lines.push('  </traceGroup>');
  });
  lines.push('</ink>', '');
  return lines.join('\n');
}

/** JSON in the "strokes" form, with the segmentation as "char_starts". */
export function writeJson(strokes, starts) {
  return `${JSON.stringify({ strokes, char_starts: starts })}\n`;
}

/** Points for the library from strokes already in range. */
export function inkPoints(strokes) {
  return pointsFromStrokes(strokes);
}
