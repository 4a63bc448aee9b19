// SPDX-License-Identifier: Apache-2.0
// Reading and writing ink files in the formats of the vardelo tool: InkML
// (traces in their traceFormat's X/Y order, truth traceGroups), JSON
// ({"strokes": [[[x, y], ...], ...]} or {"points": [[x, y, flag], ...]},
// either with an optional "char_starts" or "stroke_chars" and "char_labels")
// and UNIPEN (.COORD, .PEN_DOWN blocks, .SEGMENT CHARACTER truth). Every
// reader gives {strokes, truth, strokeChars, labels}: the first point of each
// character, the character of every stroke (a late stroke may belong to an
// earlier one) and the characters' text, or null without truth. Errors are
// thrown as InkError with a message naming the place, in the tool's words
// (tests/fixtures/ink/cases.json holds the cases every reader runs).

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
  if (typeof value !== 'number') throw new InkError(`${where}: a coordinate must be a number`);
  // JSON.parse reads 1e999 as Infinity; the tool's parser refuses it.
  if (!Number.isFinite(value)) throw new InkError('malformed JSON: number overflow');
  return value;
}

function firstPointsOf(strokes) {
  const firsts = [];
  let n = 0;
  for (const stroke of strokes) {
    firsts.push(n);
    n += stroke.length;
  }
  return firsts;
}

// The truth of the character of every stroke: characters numbered by their
// first stroke, the first point of each, and the labels in that order.
function truthOfOwners(strokes, owners, labels) {
  const number = new Map();
  const strokeChars = owners.map((owner) => {
    if (!number.has(owner)) number.set(owner, number.size);
    return number.get(owner);
  });
  const firsts = firstPointsOf(strokes);
  const truth = [];
  strokeChars.forEach((c, s) => {
    if (c === truth.length) truth.push(firsts[s]);
  });
  const ordered = [...number.keys()].map((owner) => labels?.[owner] ?? '');
  return { truth, strokeChars, labels: labels ? ordered : null };
}

// The truth of "char_starts": each start the first point of a stroke.
function ownersOfStarts(strokes, starts) {
  if (!Array.isArray(starts)) throw new InkError('/char_starts: must be an array of point indices');
  starts.forEach((s, k) => {
    if (!Number.isInteger(s) || s < 0) throw new InkError(`/char_starts/${k}: a start must be a point index (a whole number >= 0)`);
  });
  if (starts.length === 0) throw new InkError('/char_starts: empty list of character starts');
  if (starts[0] !== 0) throw new InkError('/char_starts: the first character must start at point 0');
  const firsts = firstPointsOf(strokes);
  const points = strokes.reduce((n, stroke) => n + stroke.length, 0);
  for (let k = 1; k < starts.length; ++k) {
    if (starts[k] <= starts[k - 1]) throw new InkError(`/char_starts/${k}: character starts must ascend`);
    if (starts[k] >= points) throw new InkError(`/char_starts/${k}: start ${starts[k]} is past the last point ${points - 1}`);
    if (!firsts.includes(starts[k])) throw new InkError(`/char_starts/${k}: start ${starts[k]} is not the first point of a stroke`);
  }
  let c = 0;
  return firsts.map((first) => {
    while (c + 1 < starts.length && starts[c + 1] <= first) ++c;
    return c;
  });
}

function ownersOfStrokeChars(strokes, owners) {
  if (!Array.isArray(owners)) throw new InkError('/stroke_chars: must be an array of character indices');
  owners.forEach((owner, k) => {
    if (!Number.isInteger(owner) || owner < 0) throw new InkError(`/stroke_chars/${k}: a character must be an index (a whole number >= 0)`);
    if (owner >= strokes.length) throw new InkError(`/stroke_chars/${k}: character ${owner} cannot exist with ${strokes.length} strokes`);
  });
  if (owners.length !== strokes.length) {
    throw new InkError(`/stroke_chars: has ${owners.length} ${owners.length === 1 ? 'entry' : 'entries'} for ${strokes.length} strokes`);
  }
  const count = Math.max(...owners) + 1;
  for (let c = 0; c < count; ++c) {
    if (!owners.includes(c)) throw new InkError(`/stroke_chars: character ${c} has no stroke`);
  }
  return owners;
}

// The truth of a JSON document: "stroke_chars" or "char_starts" (both: they
// must agree), with "char_labels" when given.
function jsonTruth(data, strokes) {
  const hasOwners = data.stroke_chars !== undefined;
  const hasStarts = data.char_starts !== undefined;
  if (!hasOwners && !hasStarts) return { truth: null, strokeChars: null, labels: null };
  const owners = hasOwners ? ownersOfStrokeChars(strokes, data.stroke_chars) : ownersOfStarts(strokes, data.char_starts);
  const count = Math.max(...owners) + 1;
  let labels = null;
  if (data.char_labels !== undefined) {
    const names = data.char_labels;
    if (!Array.isArray(names) || names.length !== count) {
      throw new InkError(`/char_labels: must be an array of strings, one per ${hasOwners ? 'character' : 'start'}`);
    }
    names.forEach((name, k) => {
      if (typeof name !== 'string') throw new InkError(`/char_labels/${k}: must be a string`);
    });
    labels = names;
  }
  const result = truthOfOwners(strokes, owners, labels);
  if (hasOwners && hasStarts && truthOfOwners(strokes, ownersOfStarts(strokes, data.char_starts), null).strokeChars.join() !== result.strokeChars.join()) {
    throw new InkError('/char_starts: says other characters than /stroke_chars');
  }
  return result;
}

// As deep as the tool reads JSON; deeper is no ink, and JSON.parse would
// run out of stack on it.
const MAX_JSON_DEPTH = 64;

function checkJsonDepth(text) {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (inString) {
      if (c === '\\') ++i;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === '[' || c === '{') {
      if (++depth > MAX_JSON_DEPTH) {
        const line = text.slice(0, i).split('\n').length;
        const column = i - text.lastIndexOf('\n', i - 1);
        throw new InkError(`${line}:${column}: values nest too deep`);
      }
    } else if (c === ']' || c === '}') {
      --depth;
    }
  }
}

/** Strokes [[[x, y], ...], ...] and ground truth (character starts or null) from JSON text. */
export function parseJsonInk(text) {
  if (text.includes('\0')) throw new InkError('malformed JSON: a NUL byte');
  checkJsonDepth(text);
  let data;
  try {
    data = JSON.parse(text);
  } catch (error) {
    throw new InkError(`malformed JSON: ${error.message}`);
  }
  if (data === null || typeof data !== 'object' || Array.isArray(data)) {
    throw new InkError('/: the top level must be an object');
  }
  if (('strokes' in data) === ('points' in data)) throw new InkError('/: needs exactly one of "strokes" and "points"');
  if (!Array.isArray(data.strokes ?? data.points)) {
    throw new InkError(`/${'strokes' in data ? 'strokes' : 'points'}: must be an array`);
  }
  let strokes;
  if (Array.isArray(data.strokes)) {
    strokes = data.strokes.map((stroke, s) => {
      if (!Array.isArray(stroke)) throw new InkError(`/strokes/${s}: a stroke must be an array of [x, y] points`);
      if (stroke.length === 0) throw new InkError(`/strokes/${s}: stroke has no points`);
      return stroke.map((point, p) => {
        if (!Array.isArray(point) || point.length < 2) throw new InkError(`/strokes/${s}/${p}: a point must be [x, y]`);
        return [finiteNumber(point[0], `/strokes/${s}/${p}/0`), finiteNumber(point[1], `/strokes/${s}/${p}/1`)];
      });
    });
  } else if (Array.isArray(data.points)) {
    strokes = [];
    let current = [];
    data.points.forEach((point, p) => {
      if (!Array.isArray(point) || point.length !== 3) throw new InkError(`/points/${p}: a point must be [x, y, flag]`);
      current.push([finiteNumber(point[0], `/points/${p}/0`), finiteNumber(point[1], `/points/${p}/1`)]);
      const flag = point[2];
      // A flag is a byte: one ASCII character (as the tool reads it, one
      // byte of UTF-8) or a number 0..255.
      const byte = (typeof flag === 'string' && flag.length <= 1 && !(flag.charCodeAt(0) > 127)) ||
        (Number.isInteger(flag) && flag >= 0 && flag <= 255);
      if (!byte) throw new InkError(`/points/${p}/2: a flag is one character or a number 0..255, not ${JSON.stringify(flag)}`);
      if (flag === END_OF_STROKE || flag === '@') {
        strokes.push(current);
        current = [];
      }
    });
    // Points after the last '@' belong to no stroke; the library ignores them too.
  }
  if (strokes.length === 0) throw new InkError('no strokes');
  return { strokes, ...jsonTruth(data, strokes) };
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

// X and Y positions in a traceFormat's channel list; intermittent channels
// may follow the regular ones in a point.
function channelOrder(traceFormat, where) {
  const names = children(traceFormat, 'channel').map((channel) => (channel.getAttribute('name') || '').toUpperCase());
  const intermittent = children(traceFormat, 'intermittentChannels')
    .reduce((n, group) => n + children(group, 'channel').length, 0);
  const x = names.indexOf('X');
  const y = names.indexOf('Y');
  if (x < 0 || y < 0) throw new InkError(`${where}: its traceFormat has no X and Y channels`);
  return { x, y, regular: names.length, width: names.length + intermittent };
}

const DEFAULT_ORDER = { x: 0, y: 1, regular: 2, width: 2 };
// One value: an optional qualifier and a number; values may abut ("10-5").
const VALUE = /\s*([!'"]?)([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/y;
const MAX_REFERENCE_DEPTH = 32;

// The points of a trace's text. Points are separated by commas, values by
// blanks. A qualifier holds for its channel until another is given:
// '!' explicit value, "'" first difference, '"' second difference.
function traceValues(text, order, name) {
  const channels = Array.from({ length: order.width }, () => ({ mode: '!', value: 0, velocity: 0, seen: false }));
  const points = [];
  const parts = text.split(',');
  parts.forEach((part, k) => {
    if (part.trim().length === 0) {
      // A blank text is a trace without points; a comma may end the list.
      if (k === 0 && text.trim().length === 0) return;
      if (k > 0 && k === parts.length - 1) return;
      throw new InkError(`${name} point ${k}: empty point`);
    }
    const values = [];
    VALUE.lastIndex = 0;
    let match;
    while (VALUE.lastIndex < part.length && part.slice(VALUE.lastIndex).trim().length > 0) {
      const at = VALUE.lastIndex;
      match = VALUE.exec(part);
      if (!match) {
        throw new InkError(`${name} point ${k}: not a number: "${part.slice(at).trim().split(/\s+/)[0].slice(0, 12)}"`);
      }
      if (values.length >= order.width) {
        throw new InkError(`${name} point ${k}: has more values than its traceFormat has channels`);
      }
      const channel = channels[values.length];
      if (match[1]) channel.mode = match[1];
      const number = Number(match[2]);
      if (channel.mode === '!') {
        if (channel.seen) channel.velocity = number - channel.value;
        channel.value = number;
      } else if (channel.mode === "'") {
        channel.velocity = number;
        channel.value += number;
      } else {
        channel.velocity += number;
        channel.value += channel.velocity;
      }
      channel.seen = true;
      values.push(channel.value);
    }
    if (values.length < order.regular) {
      throw new InkError(`${name} point ${k}: has ${values.length} value${values.length === 1 ? '' : 's'}, its traceFormat has ${order.regular} channels`);
    }
    points.push([values[order.x], values[order.y]]);
  });
  return points;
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
  // As deep as the tool reads; deeper is no ink.
  const depthOf = (element, depth) => {
    if (depth > 256) throw new InkError('elements nest too deep');
    for (const child of element.children) depthOf(child, depth + 1);
  };
  depthOf(root, 0);

  const byId = new Map();
  for (const element of root.getElementsByTagName('*')) {
    const id = xmlId(element);
    if (id) byId.set(id, element);
  }
  const target = (ref) => byId.get(String(ref).replace(/^#/, ''));
  const formatOf = (element) => {
    if (!element) return null;
    if (element.localName === 'traceFormat') return element;
    const ref = element.getAttribute('traceFormatRef');
    if (ref) return target(ref) ?? null;
    return children(element, 'traceFormat')[0] ?? null;
  };
  const formats = descendants(root, 'traceFormat');
  const defaultFormat = formats.find((f) => f.parentElement?.localName !== 'context') ?? formats[0] ?? null;

  const traces = descendants(root, 'trace');
  if (traces.length === 0) throw new InkError('no strokes');
  const traceIndex = new Map();
  const strokes = traces.map((trace, t) => {
    const name = xmlId(trace) ? `trace "${xmlId(trace)}"` : `trace ${t + 1}`;
    traceIndex.set(trace, t);
    const contextRef = trace.getAttribute('contextRef');
    let format = defaultFormat;
    if (contextRef) {
      const context = target(contextRef);
      if (!context) throw new InkError(`${name}: contextRef names nothing: ${contextRef}`);
      format = formatOf(context) ?? defaultFormat;
    }
    const points = traceValues(trace.textContent, format ? channelOrder(format, name) : DEFAULT_ORDER, name);
    if (points.length === 0) throw new InkError(`${name}: trace has no points`);
    return points;
  });

  // The strokes an element stands for: a trace itself; a group, everything
  // in it; a trace view, what it names (a trace, a group or another view).
  const strokesOf = (element, depth, into) => {
    if (depth > MAX_REFERENCE_DEPTH) throw new InkError('traceView references nest too deep');
    if (element.localName === 'trace') {
      into.push(traceIndex.get(element));
    } else if (element.localName === 'traceView') {
      const ref = element.getAttribute('traceDataRef') || '';
      const named = target(ref);
      if (!named || !['trace', 'traceGroup', 'traceView'].includes(named.localName)) {
        throw new InkError(`traceView: names no trace: "#${ref.replace(/^#/, '')}"`);
      }
      strokesOf(named, depth + 1, into);
    } else {
      for (const child of element.children) {
        if (['trace', 'traceView', 'traceGroup'].includes(child.localName)) strokesOf(child, depth + 1, into);
      }
    }
    return into;
  };
  // Every view must name something, whether or not a character uses it.
  for (const view of descendants(root, 'traceView')) strokesOf(view, 0, []);

  // A character is a truth-annotated group holding traces or trace views
  // itself; truth groups holding only groups (words, lines) are containers.
  const owners = new Array(strokes.length).fill(-1);
  const labels = [];
  const names = [];
  for (const group of descendants(root, 'traceGroup')) {
    const annotation = children(group, 'annotation').find((a) => a.getAttribute('type') === 'truth');
    const holdsInk = children(group, 'trace').length + children(group, 'traceView').length > 0;
    if (!annotation || !holdsInk) continue;
    const character = labels.length;
    const name = xmlId(group) ? `traceGroup "${xmlId(group)}"` : `traceGroup ${character + 1}`;
    labels.push(annotation.textContent.trim());
    names.push(name);
    for (const s of strokesOf(group, 0, [])) {
      if (owners[s] >= 0 && owners[s] !== character) {
        throw new InkError(`${name}: shares trace ${s} with ${names[owners[s]]}`);
      }
      owners[s] = character;
    }
  }
  if (labels.length === 0) return { strokes, truth: null, strokeChars: null, labels: null };
  const left = owners.indexOf(-1);
  if (left >= 0) throw new InkError(`trace ${left}: belongs to no truth character`);
  return { strokes, ...truthOfOwners(strokes, owners, labels) };
}

// One UNIPEN number: decimal, with an optional sign.
const UNIPEN_NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

// Level names compared without case; CHAR and CHARACTER are one level.
const levelKey = (name) => (name.toUpperCase() === 'CHAR' ? 'CHARACTER' : name.toUpperCase());

/**
 * Strokes and ground truth from UNIPEN text, as the tool reads it. .COORD
 * names the channels; every .PEN_DOWN and .PEN_UP block is a component,
 * numbered from 0 (the .PEN_UP blocks only in files that record pen-up
 * points), and a stroke is a .PEN_DOWN block. .SEGMENT lines at `level`
 * (CHARACTER by default, also written CHAR; a .HIERARCHY name such as WORD)
 * give the truth in components or ranges of them, each end optionally at a
 * point: "0-2", "0,1,3", "4:57-4:85". As the archives write them, a point
 * that ends one range and begins another goes with the one it begins, and
 * ink in no segment is left out (its strokes have null in strokeChars). A
 * truth that cuts inside a stroke gives each stroke the character of its
 * first point.
 */
export function parseUnipen(text, level = null) {
  let channels = null;
  let xAt = 0;
  let yAt = 0;
  const strokes = [];
  const components = []; // {down, points, firstPoint}
  let open = false;
  let downPoints = 0;
  const segments = [];
  const lines = text.split('\n');
  const endBlock = (where) => {
    const last = components[components.length - 1];
    if (open && last.down && last.points === 0) throw new InkError(`${where}: .PEN_DOWN block has no points`);
    open = false;
  };
  lines.forEach((raw, k) => {
    const where = `line ${k + 1}`;
    const line = raw.trim();
    if (line.length === 0) return;
    const words = line.split(/\s+/);
    if (line.startsWith('.')) {
      const keyword = words[0];
      if (keyword === '.PEN_DOWN' || keyword === '.PEN_UP') {
        endBlock(where);
        if (channels === null) throw new InkError(`${where}: ${keyword} before any .COORD`);
        const down = keyword === '.PEN_DOWN';
        components.push({ down, points: 0, firstPoint: downPoints });
        open = true;
        if (down) strokes.push([]);
        return;
      }
      endBlock(where);
      if (keyword === '.COORD') {
        channels = words.slice(1);
        xAt = channels.indexOf('X');
        yAt = channels.indexOf('Y');
        if (xAt < 0 || yAt < 0) throw new InkError(`${where}: .COORD names no X and Y channels`);
      } else if (keyword === '.INCLUDE') {
        throw new InkError(`${where}: .INCLUDE is not read: join the included file into this one`);
      } else if (keyword === '.SEGMENT') {
        if (words.length < 2) throw new InkError(`${where}: .SEGMENT without a level`);
        segments.push({ level: words[1], delineation: words[2] ?? '', where, label: line.includes('"') ? line.split('"')[1] : '' });
      }
      // Other keywords (.VERSION, .DT, .COMMENT ...) carry no ink.
      return;
    }
    if (!open) return; // keyword arguments on their own lines
    const component = components[components.length - 1];
    component.points += 1;
    // Pen-up points are counted for delineations, never read as ink.
    if (!component.down) return;
    downPoints += 1;
    if (words.length !== channels.length) {
      throw new InkError(`${where}: has ${words.length} value${words.length === 1 ? '' : 's'}, .COORD names ${channels.length}`);
    }
    for (const at of [xAt, yAt]) {
      if (!UNIPEN_NUMBER.test(words[at])) throw new InkError(`${where}: not a number: "${words[at]}"`);
    }
    strokes[strokes.length - 1].push([Number(words[xAt]), Number(words[yAt])]);
  });
  endBlock(`line ${lines.length}`);
  if (strokes.length === 0) throw new InkError('no strokes');
  const none = { strokes, truth: null, strokeChars: null, labels: null };
  if (segments.length === 0) return none;

  // Pen-up blocks are components only where the file records pen-up points.
  const penUpData = components.some((c) => !c.down && c.points > 0);
  const numbered = components.filter((c) => c.down || penUpData);
  const wanted = levelKey(level || 'CHARACTER');
  const owner = new Array(downPoints).fill(-1);
  // How the range holding each point names it: 1 its first point, 2 its last.
  const role = new Array(downPoints).fill(0);
  const labels = [];
  const names = [];
  let written = false;
  const reference = (item, { delineation, where }) => {
    const [componentText, pointText] = item.split(':');
    if (!/^\d+$/.test(componentText)) throw new InkError(`${where}: bad delineation "${delineation}"`);
    const component = Number(componentText);
    if (component >= numbered.length) {
      throw new InkError(`${where}: names component ${component}, which does not exist (the file has ${numbered.length})`);
    }
    if (pointText === undefined) return { component, point: null };
    if (!/^\d+$/.test(pointText)) throw new InkError(`${where}: bad delineation "${delineation}"`);
    const point = Number(pointText);
    if (point >= numbered[component].points) {
      throw new InkError(`${where}: names point ${point} of component ${component}, which has ${numbered[component].points}`);
    }
    return { component, point };
  };
  const pointOf = ({ component, point }, end) => {
    const c = numbered[component];
    if (!c.down) return c.firstPoint;
    if (point === null) return c.firstPoint + (end ? c.points : 0);
    return c.firstPoint + point + (end ? 1 : 0);
  };
  for (const segment of segments) {
    if (levelKey(segment.level) !== wanted) continue;
    written = true;
    if (!segment.delineation) throw new InkError(`${segment.where}: .SEGMENT ${segment.level} without components`);
    const character = labels.length;
    names.push(`.SEGMENT ${segment.level} (${segment.where})`);
    labels.push(segment.label);
    for (const item of segment.delineation.split(',')) {
      const dash = item.indexOf('-');
      const first = reference(dash < 0 ? item : item.slice(0, dash), segment);
      const last = dash < 0 ? first : reference(item.slice(dash + 1), segment);
      if (last.component < first.component ||
          (last.component === first.component && first.point !== null && last.point !== null && last.point < first.point)) {
        throw new InkError(`${segment.where}: bad delineation "${segment.delineation}"`);
      }
      // Checked before it is marked: a file names few points.
      const begin = pointOf(first, false);
      const end = pointOf(last, true);
      for (let p = begin; p < end; ++p) {
        const here = (p === begin && first.point !== null ? 1 : 0) | (p + 1 === end && last.point !== null ? 2 : 0);
        if (owner[p] >= 0 && owner[p] !== character) {
          // The boundary point of two ranges goes with the one it begins.
          if ((here & 1) && role[p] === 2) {
            owner[p] = character;
            role[p] = here;
            continue;
          }
          if ((here & 2) && role[p] === 1) continue;
        }
        if (owner[p] >= 0) {
          throw new InkError(owner[p] === character
            ? `${segment.where}: names point ${p} of the ink twice`
            : `${segment.where}: shares point ${p} of the ink with ${names[owner[p]]}`);
        }
        owner[p] = character;
        role[p] = here;
      }
    }
  }
  // Asked for by name, a level without segments is a mistake; the default
  // level may simply not be written.
  if (level && !written) {
    const present = [...new Set(segments.map((s) => s.level))].sort().join(', ');
    throw new InkError(`no .SEGMENT at level ${level} (the file has ${present})`);
  }
  if (labels.length === 0) return none;
  const firsts = firstPointsOf(strokes);
  names.forEach((name, c) => {
    if (!owner.includes(c)) throw new InkError(`${name}: truth character covers no point of the ink`);
  });
  // Characters numbered by their first point; each stroke is its first
  // point's, null where the truth leaves it out.
  const number = new Map();
  for (const c of owner) if (c >= 0 && !number.has(c)) number.set(c, number.size);
  const order = [...number.keys()];
  return {
    strokes,
    truth: order.map((c) => owner.indexOf(c)),
    strokeChars: firsts.map((first) => number.get(owner[first]) ?? null),
    labels: order.map((c) => labels[c]),
  };
}

/**
 * Strokes from raw 5-byte records (x, y signed 16-bit little-endian, then
 * the flag; '@' ends a stroke), as a host dumps them. Points after the last
 * '@' belong to no stroke. bytes: a Uint8Array or an ArrayBuffer.
 */
export function parseZpt(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (data.length === 0) throw new InkError('empty file');
  if (data.length % 5 !== 0) {
    const whole = Math.floor(data.length / 5);
    throw new InkError(`record ${whole} (byte ${whole * 5}): truncated: ${data.length} bytes is not a whole number of 5-byte records`);
  }
  const view = new DataView(data.buffer, data.byteOffset, data.length);
  const strokes = [];
  let current = [];
  for (let at = 0; at < data.length; at += 5) {
    current.push([view.getInt16(at, true), view.getInt16(at + 2, true)]);
    if (data[at + 4] === END_OF_STROKE) {
      strokes.push(current);
      current = [];
    }
  }
  if (strokes.length === 0) throw new InkError("no stroke ends with '@'");
  return { strokes, truth: null, strokeChars: null, labels: null };
}

/** Whether a file of this name is read as bytes (parseInk takes them) rather than text. */
export function isBinaryInk(name) {
  return /\.zpt$/i.test(name);
}

/**
 * Reads a file's text by its name, else its content: InkML (.inkml, .xml,
 * or text starting with '<'), JSON (.json, or '{'), UNIPEN (.unp, .unipen, .pen,
 * or a first line that is a keyword such as .VERSION or .COORD); a .zpt
 * file's bytes (a Uint8Array or ArrayBuffer) as raw records.
 */
export function parseInk(text, name = '', parseXml) {
  const extension = (/\.[^./\\]+$/.exec(name)?.[0] ?? '').toLowerCase();
  try {
    // Raw records come as bytes (isBinaryInk), or as text whose code units are the bytes.
    if (extension === '.zpt') {
      return parseZpt(typeof text === 'string' ? Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff) : text);
    }
    if (text.trim().length === 0) throw new InkError('empty file');
    const start = text.trimStart();
    let format;
    if (['.inkml', '.xml'].includes(extension)) format = 'inkml';
    else if (extension === '.json') format = 'json';
    else if (['.unp', '.unipen', '.pen'].includes(extension)) format = 'unipen';
    else if (start.startsWith('<')) format = 'inkml';
    else if (start.startsWith('{')) format = 'json';
    else if (/^\.[A-Z_]+(\s|$)/.test(start)) format = 'unipen';
    else throw new InkError('not ink this page reads: InkML (.inkml), JSON (.json) or UNIPEN (.unp)');
    if (format === 'inkml') return parseInkml(text, parseXml);
    return format === 'json' ? parseJsonInk(text) : parseUnipen(text);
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
 * InkML for integer strokes with truth traceGroups, one per character
 * (characters: the result of characters(), or characters listing their
 * `strokes`, as the line segmenter's assign() gives them; none for ink
 * without truth). The playground passes only the truth the user marked or
 * a file gave. labels: the text of each character, where known.
 * segmenter names what cut the characters, when a program's cut is
 * written; else the core at `sensitivity`.
 */
export function writeInkml(strokes, characterList, { sensitivity, segmenter, labels = [] } = {}) {
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<ink xmlns="${INKML_NAMESPACE}">`,
    '  <traceFormat>',
    '    <channel name="X" type="integer"/>',
    '    <channel name="Y" type="integer"/>',
    '  </traceFormat>',
  ];
  if (segmenter !== undefined) {
    lines.push(`  <annotation type="segmenter">${escapeXml(segmenter)}</annotation>`);
  } else if (sensitivity !== undefined) {
    lines.push(`  <annotation type="segmenter">Vardelo, sensitivity ${escapeXml(sensitivity)}</annotation>`);
  }
  strokes.forEach((stroke, s) => {
    lines.push(`  <trace xml:id="t${s}">${stroke.map(([x, y]) => `${x} ${y}`).join(', ')}</trace>`);
  });
  characterList.forEach((character, k) => {
    lines.push(`  <traceGroup xml:id="c${k}">`);
    // The text is the character itself; unknown here, so left empty rather than numbered.
    lines.push(`    <annotation type="truth">${escapeXml(labels[k] ?? '')}</annotation>`);
    const members = character.strokes ?? Array.from({ length: character.strokeEnd - character.strokeStart }, (_, k) => character.strokeStart + k);
    for (const s of members) lines.push(`    <traceView traceDataRef="#t${s}"/>`);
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
