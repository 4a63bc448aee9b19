// SPDX-License-Identifier: Apache-2.0
// The playground page: pointer input on a canvas, segmentation after every
// stroke by the line segmenter, the core or both, colours and boxes per
// character, sensitivity slider (the core's), truth marked by hand or read
// from a file and drawn over the ink, files.
import { characters, load, loadLine, MAX_COORDINATE, pointsFromStrokes } from './vardelo.js';
import { boundsOf, fitToRange, isBinaryInk, parseInk, writeInkml } from './ink-formats.js';

const COLOURS = ['#3b63c4', '#e0622a', '#2e9e5b', '#c43b8e', '#8a5cd6', '#c98f00', '#1b93a5', '#c2413b', '#5b7a1e', '#7a5230'];
const SAMPLE = 'samples/six-characters.inkml';

const $ = (id) => document.getElementById(id);
const canvas = $('ink');
const context = canvas.getContext('2d');
const mirror = $('ink-line');
const mirrorContext = mirror.getContext('2d');
const slider = $('sensitivity');
const METHODS = ['line', 'core', 'both'];
const TRUTH_COLOUR = '#1f2430';

const state = {
  strokes: [], // finished strokes, [[x, y], ...] in library coordinates
  current: null, // the stroke being written
  pointerId: null,
  sensitivity: Number(slider.value),
  method: 'line', // which segmenter the page shows: line, core or both
  starts: [0],
  parts: [], // the core's characters: {start, end, strokeStart, strokeEnd, box}
  lineStarts: [],
  lineAssignment: { strokeCharacter: [], characters: [] }, // the line segmenter's answer
  // The truth: the character of every stroke (a late stroke may belong to
  // an earlier one), as the user marked them or a loaded file gave them;
  // null when there is none. Strokes past its end, or -1, belong to no
  // character: one written after the truth stays unmarked until the user
  // marks it. Only this is saved as truth, never a segmenter's cut.
  truthOwner: null,
  // The text of each truth character, by its first stroke, as the file gave it.
  truthLabels: new Map(),
  truthFromFile: false, // the loaded file's own, unchanged since
  marking: false, // clicks on strokes mark where characters begin
  loadMessage: '',
  fitToInk: false, // after a load the view frames the ink; else 0..2037 spans the width
  view: { scale: 1, x0: 0, y0: 0 },
};
let vardelo = null;
let vardeloLine = null;
// What the last drawing put on each canvas, for tests: [{colour, strokes, box}];
// `truth` holds the truth characters drawn over the ink: [{strokes, box}].
const drawn = { ink: [], 'ink-line': [], truth: [] };

function colourOf(k) {
  return COLOURS[k % COLOURS.length];
}

// The view maps library coordinates to CSS pixels of the canvas.
function computeView() {
  const width = canvas.clientWidth || 1;
  const height = canvas.clientHeight || 1;
  const spanWidth = width / MAX_COORDINATE;
  const all = state.strokes.flat();
  if (!state.fitToInk || all.length === 0) {
    state.view = { scale: spanWidth, x0: 0, y0: 0 };
    return;
  }
  const { left: minX, right: maxX, top: minY, bottom: maxY } = boundsOf(all);
  const margin = Math.min(40, width * 0.06);
  const scale = Math.min(
    (width - 2 * margin) / Math.max(1, maxX - minX),
    (height - 2 * margin) / Math.max(1, maxY - minY),
    spanWidth * 4, // small ink is enlarged, but not into single pixels
  );
  state.view = {
    scale,
    x0: minX - (width / scale - (maxX - minX)) / 2,
    y0: minY - (height / scale - (maxY - minY)) / 2,
  };
}

function toScreen([x, y]) {
  const { scale, x0, y0 } = state.view;
  return [(x - x0) * scale, (y - y0) * scale];
}

function toInk(clientX, clientY) {
  const rect = canvas.getBoundingClientRect();
  const { scale, x0, y0 } = state.view;
  const clamp = (v) => Math.max(0, Math.min(MAX_COORDINATE, Math.round(v)));
  return [clamp((clientX - rect.left) / scale + x0), clamp((clientY - rect.top) / scale + y0)];
}

function resizeCanvas() {
  const ratio = window.devicePixelRatio || 1;
  for (const c of [canvas, mirror]) {
    const width = Math.round(c.clientWidth * ratio);
    const height = Math.round(c.clientHeight * ratio);
    if (c.width !== width || c.height !== height) {
      c.width = width;
      c.height = height;
    }
  }
  if (state.current === null) computeView();
  draw();
}

function strokePath(context, stroke) {
  context.beginPath();
  const [x, y] = toScreen(stroke[0]);
  context.moveTo(x, y);
  if (stroke.length === 1) context.lineTo(x + 0.01, y); // a dot
  for (let i = 1; i < stroke.length; ++i) context.lineTo(...toScreen(stroke[i]));
  context.stroke();
}

function roundedRect(context, x, y, w, h, r) {
  context.beginPath();
  context.moveTo(x + r, y);
  context.arcTo(x + w, y, x + w, y + h, r);
  context.arcTo(x + w, y + h, x, y + h, r);
  context.arcTo(x, y + h, x, y, r);
  context.arcTo(x, y, x + w, y, r);
  context.closePath();
}

// Characters as the drawing takes them: their strokes and box, whichever
// segmenter cut them (the line segmenter's need not be consecutive).
function coreShapes() {
  return state.parts.map((part) => ({
    start: part.start,
    strokes: Array.from({ length: part.strokeEnd - part.strokeStart }, (_, k) => part.strokeStart + k),
    box: part.box,
  }));
}

function lineShapes() {
  return state.lineAssignment.characters;
}

function firstPoints() {
  const firsts = [];
  let n = 0;
  for (const stroke of state.strokes) {
    firsts.push(n);
    n += stroke.length;
  }
  return firsts;
}

// The truth characters in the order of their first strokes: their strokes and box.
function truthShapes() {
  if (state.truthOwner === null || state.strokes.length === 0) return [];
  const members = new Map();
  state.truthOwner.slice(0, state.strokes.length).forEach((c, s) => {
    if (c < 0) return;
    if (!members.has(c)) members.set(c, []);
    members.get(c).push(s);
  });
  const firsts = firstPoints();
  return [...members.values()].sort((a, b) => a[0] - b[0]).map((strokes) => {
    const { left, top, right, bottom } = boundsOf(strokes.flatMap((s) => state.strokes[s]));
    return { start: firsts[strokes[0]], strokes, box: { left, top, right, bottom } };
  });
}

// Numbers the truth's characters by their first strokes again.
function renumberTruth() {
  const number = new Map();
  state.truthOwner = state.truthOwner.map((c) => {
    if (c < 0) return -1;
    if (!number.has(c)) number.set(c, number.size);
    return number.get(c);
  });
  if (number.size === 0) state.truthOwner = null;
}

function truthStarts() {
  return truthShapes().map((shape) => shape.start);
}


// The view of the first canvas is shared: both have the same size.
function drawOn(target, context, shapes, withCurrent) {
  const ratio = window.devicePixelRatio || 1;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, target.clientWidth, target.clientHeight);
  context.lineCap = 'round';
  context.lineJoin = 'round';
  const lineWidth = Math.max(2.5, Math.min(4.5, state.view.scale * 9));
  drawn[target.id] = [];
  const badges = []; // placed so far: {x, y, w, h}
  const overlaps = (a) => badges.some((b) => a.x < b.x + b.w + 2 && b.x < a.x + a.w + 2 && a.y < b.y + b.h + 2 && b.y < a.y + a.h + 2);

  shapes.forEach((shape, k) => {
    if (shape.box === null) return;
    const colour = colourOf(k);
    const entry = { colour, strokes: [...shape.strokes], box: { ...shape.box } };
    drawn[target.id].push(entry);
    const pad = 7;
    const [left, top] = toScreen([shape.box.left, shape.box.top]);
    const [right, bottom] = toScreen([shape.box.right, shape.box.bottom]);
    const box = [left - pad, top - pad, right - left + 2 * pad, bottom - top + 2 * pad];
    context.fillStyle = `${colour}12`;
    context.strokeStyle = `${colour}aa`;
    context.lineWidth = 1.5;
    context.setLineDash([6, 4]);
    roundedRect(context, ...box, 6);
    context.fill();
    context.stroke();
    context.setLineDash([]);

    // Label: character number and its first point's index.
    const label = `${k + 1} · ${shape.start}`;
    context.font = '600 12px system-ui, sans-serif';
    const w = context.measureText(label).width + 12;
    const lx = Math.max(2, Math.min(box[0], target.clientWidth - w - 2));
    // Above the box; where narrow boxes crowd (a phone), a row higher or
    // below the box, so that no badge hides another.
    const above = Math.max(2, box[1] - 21);
    const below = Math.min(target.clientHeight - 20, box[1] + box[3] + 3);
    const rows = [above, above - 21, above - 42, above - 63, below, below + 21].filter((y) => y >= 2 && y <= target.clientHeight - 20);
    const ly = rows.find((y) => !overlaps({ x: lx, y, w, h: 18 })) ?? above;
    badges.push({ x: lx, y: ly, w, h: 18 });
    entry.badge = { x: lx, y: ly, w, h: 18 };
    context.fillStyle = colour;
    roundedRect(context, lx, ly, w, 18, 9);
    context.fill();
    context.fillStyle = '#fff';
    context.textBaseline = 'middle';
    context.fillText(label, lx + 6, ly + 9.5);
  });
  // Strokes after all boxes, so that no box of a later character veils them.
  shapes.forEach((shape, k) => {
    context.strokeStyle = colourOf(k);
    context.lineWidth = lineWidth;
    for (const s of shape.strokes) strokePath(context, state.strokes[s]);
  });

  drawTruth(target, context);

  if (withCurrent && state.current && state.current.length > 0) {
    context.strokeStyle = '#1f2430';
    context.lineWidth = lineWidth;
    strokePath(context, state.current);
  }
}

// The truth over the ink: a solid dark frame outside each character's box
// and a mark "T k" beneath it, so that it and the cut can be told apart.
function drawTruth(target, context) {
  const shapes = truthShapes();
  if (target === canvas) drawn.truth = shapes.map((shape) => ({ strokes: [...shape.strokes], box: { ...shape.box } }));
  context.strokeStyle = TRUTH_COLOUR;
  context.fillStyle = TRUTH_COLOUR;
  context.lineWidth = 1.5;
  context.font = '600 11px system-ui, sans-serif';
  context.textBaseline = 'top';
  shapes.forEach((shape, k) => {
    const pad = 11;
    const [left, top] = toScreen([shape.box.left, shape.box.top]);
    const [right, bottom] = toScreen([shape.box.right, shape.box.bottom]);
    context.strokeRect(left - pad, top - pad, right - left + 2 * pad, bottom - top + 2 * pad);
    context.fillText(`T${k + 1}`, left - pad, Math.min(target.clientHeight - 13, bottom + pad + 2));
  });
}

function draw() {
  const main = state.method === 'line' ? lineShapes() : coreShapes();
  drawOn(canvas, context, main, true);
  if (state.method === 'both') drawOn(mirror, mirrorContext, lineShapes(), true);
  else drawn['ink-line'] = [];
}

function setStatus(text, kind = '') {
  const status = $('status');
  status.textContent = text;
  status.className = `status ${kind}`;
}

const showsCore = () => state.method !== 'line';
const showsLine = () => state.method !== 'core';

function resegment() {
  const points = pointsFromStrokes(state.strokes);
  const ink = state.strokes.length > 0;
  // Only the segmenters on show cut the ink; the other's answer is cleared.
  state.starts = ink && vardelo && showsCore() ? vardelo.split(points, { sensitivity: state.sensitivity }) : [0];
  state.parts = ink && vardelo && showsCore() ? characters(points, state.starts) : [];
  state.lineStarts = [];
  state.lineAssignment = { strokeCharacter: [], characters: [] };
  let lineError = '';
  if (ink && vardeloLine && showsLine()) {
    try {
      state.lineAssignment = vardeloLine.assign(points);
      state.lineStarts = state.lineAssignment.characters.map((c) => c.start);
    } catch (error) {
      // Out of memory: the wrapper has already started a fresh instance.
      lineError = `The line segmenter could not cut this ink: ${error.message}`;
    }
  }
  showResult(points.length);
  if (lineError) setStatus(lineError, 'error');
}

function strokeCount(n) {
  return `${n} stroke${n === 1 ? '' : 's'}`;
}

function showMethod(prefix, startsList, chipsData, pointCount) {
  const n = startsList.length;
  const strokes = state.strokes.length;
  $(`${prefix}summary`).textContent =
    n === 0 ? 'No ink yet.' : `${n} character${n === 1 ? '' : 's'} in ${strokeCount(strokes)}, ${pointCount} points`;
  const starts = $(`${prefix}starts`);
  starts.textContent = n === 0 ? '–' : startsList.join(', ');
  starts.dataset.starts = n === 0 ? '' : startsList.join(',');
  $(`${prefix}chips`).replaceChildren(
    ...chipsData.map((text, k) => {
      const chip = document.createElement('li');
      chip.style.setProperty('--chip', colourOf(k));
      chip.textContent = `${k + 1}: ${text}`;
      return chip;
    }),
  );
}

function showResult(pointCount) {
  const strokes = state.strokes.length;
  showMethod('', state.parts.length > 0 ? state.starts : [], state.parts.map((part) => `points ${part.start}–${part.end - 1}`), pointCount);
  // A line character's points need not be one run: name its first point and strokes.
  showMethod('line-', state.lineStarts, state.lineAssignment.characters.map((c) =>
    `from point ${c.start}, ${strokeCount(c.strokes.length)}`), pointCount);
  $('hint').hidden = strokes > 0 || state.current !== null;
  $('undo').disabled = strokes === 0;
  $('clear').disabled = strokes === 0;
  $('save').disabled = strokes === 0;
  $('clear-truth').disabled = state.truthOwner === null;
  const truth = truthStarts();
  if (truth.length > 0) {
    // A file's truth keeps its old sentences; marks of the user's own are "your truth".
    const ofTruth = state.truthFromFile ? 'the file\'s own segmentation' : 'your truth';
    const compare = (name, starts) => {
      const same = truth.join(',') === starts.join(',');
      return {
        same,
        note: same ? `${name}matches ${ofTruth} (${truth.length} characters).` : `${name}differs from ${ofTruth}: ${truth.join(', ')}.`,
      };
    };
    let notes;
    if (state.method === 'both') notes = [compare('The core ', state.starts), compare('The line segmenter ', state.lineStarts)];
    else {
      const same = truth.join(',') === (state.method === 'line' ? state.lineStarts : state.starts).join(',');
      const Of = ofTruth[0].toUpperCase() + ofTruth.slice(1);
      notes = [{
        same,
        note: same ? `Matches ${ofTruth} (${truth.length} characters).` : `${Of} differs: ${truth.join(', ')}.`,
      }];
    }
    const allSame = notes.every((n) => n.same);
    setStatus(`${state.loadMessage} ${notes.map((n) => n.note).join(' ')}`.trim(), allSame ? 'good' : '');
  } else if (state.marking) {
    setStatus('Click the first stroke of each character to mark where the truth begins one; click it again to unmark.');
  }
}

function setMethod(method) {
  if (!METHODS.includes(method)) return;
  state.method = method;
  $(`method-${method}`).checked = true;
  $('paper-line').hidden = method !== 'both';
  $('result-core').hidden = method === 'line';
  $('result-line').hidden = method === 'core';
  document.body.dataset.method = method;
  $('paper-tag').textContent = method === 'core' || method === 'both' ? 'Core' : 'Line segmenter';
  // The sensitivity is the core's: nothing to set while only the line shows.
  slider.disabled = method === 'line';
  $('scale-hint').textContent = method === 'line'
    ? 'the line segmenter has no sensitivity'
    : method === 'both' ? 'the core\'s: lower cuts more, higher cuts less' : 'lower cuts more, higher cuts less';
  resizeCanvas();
  resegment();
  draw();
}

// The ink no longer is the loaded file's: its message goes, and its truth
// becomes the user's (a new stroke stays outside it until marked).
function inkChanged() {
  state.truthFromFile = false;
  if (state.loadMessage) {
    state.loadMessage = '';
    setStatus('');
  }
}

// The stroke nearest to a click, within reach of a finger.
function strokeAt(clientX, clientY) {
  const rect = canvas.getBoundingClientRect();
  const [px, py] = [clientX - rect.left, clientY - rect.top];
  let best = { stroke: -1, distance: 24 };
  state.strokes.forEach((stroke, s) => {
    for (const point of stroke) {
      const [x, y] = toScreen(point);
      const distance = Math.hypot(x - px, y - py);
      if (distance < best.distance) best = { stroke: s, distance };
    }
  });
  return best.stroke;
}

// A click on a stroke: an unmarked one begins a character of its own; one
// inside a character begins a new one there, which takes it and the later
// strokes of its character; the first stroke of a character other than the
// first gives its strokes back to the character before it.
function toggleTruthMark(stroke) {
  if (stroke < 0) return;
  // Marking begins with all of the ink as one character.
  if (state.truthOwner === null) state.truthOwner = state.strokes.map(() => 0);
  while (state.truthOwner.length < state.strokes.length) state.truthOwner.push(-1);
  const owner = state.truthOwner;
  const c = owner[stroke];
  const fresh = Math.max(...owner) + 1;
  if (c < 0) {
    owner[stroke] = fresh;
  } else if (owner.indexOf(c) === stroke) {
    // A character's first stroke: unmarked, unless it is the line's first.
    let before = stroke - 1;
    while (before >= 0 && owner[before] < 0) --before;
    if (before >= 0) owner.forEach((k, s) => { if (k === c) owner[s] = owner[before]; });
  } else {
    owner.forEach((k, s) => { if (k === c && s >= stroke) owner[s] = fresh; });
  }
  renumberTruth();
  state.truthFromFile = false;
  state.loadMessage = '';
  setStatus('');
  showResult(pointsFromStrokes(state.strokes).length);
  draw();
}

function setMarking(on) {
  state.marking = on;
  $('mark').setAttribute('aria-pressed', String(on));
  canvas.classList.toggle('marking', on);
  if (!on && truthStarts().length === 0) setStatus('');
  showResult(pointsFromStrokes(state.strokes).length);
}

// Pointer input: one pointer writes at a time; a stroke ends on pointer-up.
function addPoint(event) {
  const point = toInk(event.clientX, event.clientY);
  const last = state.current[state.current.length - 1];
  if (!last || last[0] !== point[0] || last[1] !== point[1]) state.current.push(point);
}

function finishStroke() {
  if (state.current === null) return;
  if (state.current.length > 0) {
    state.strokes.push(state.current);
    inkChanged();
  }
  state.current = null;
  state.pointerId = null;
  resegment();
  draw();
}

canvas.addEventListener('pointerdown', (event) => {
  if (state.pointerId !== null || (event.pointerType === 'mouse' && event.button !== 0)) return;
  event.preventDefault();
  if (state.marking) {
    toggleTruthMark(strokeAt(event.clientX, event.clientY));
    return;
  }
  canvas.setPointerCapture(event.pointerId);
  state.pointerId = event.pointerId;
  state.current = [];
  $('hint').hidden = true;
  addPoint(event);
  draw();
});
canvas.addEventListener('pointermove', (event) => {
  if (event.pointerId !== state.pointerId) return;
  const events = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
  for (const e of events.length > 0 ? events : [event]) addPoint(e);
  draw();
});
canvas.addEventListener('pointerup', (event) => {
  if (event.pointerId !== state.pointerId) return;
  addPoint(event);
  finishStroke();
});
canvas.addEventListener('pointercancel', (event) => {
  if (event.pointerId === state.pointerId) finishStroke();
});
canvas.addEventListener('lostpointercapture', (event) => {
  if (event.pointerId === state.pointerId) finishStroke();
});

function undo() {
  if (state.strokes.length === 0) return;
  state.strokes.pop();
  if (state.truthOwner !== null) {
    state.truthOwner = state.truthOwner.slice(0, state.strokes.length);
    renumberTruth();
  }
  inkChanged();
  resegment();
  draw();
}

function clear() {
  state.strokes = [];
  state.fitToInk = false;
  state.truthOwner = null;
  state.truthLabels = new Map();
  inkChanged();
  setStatus('');
  computeView();
  resegment();
  draw();
}

function loadText(text, name) {
  try {
    const ink = parseInk(text, name);
    const fitted = fitToRange(ink.strokes);
    state.strokes = fitted.strokes;
    state.fitToInk = true;
    computeView();
    const pointCount = state.strokes.reduce((n, s) => n + s.length, 0);
    let message = `Loaded ${name}: ${state.strokes.length} strokes, ${pointCount} points.`;
    if (fitted.transform) {
      const { dx, dy, scale } = fitted.transform;
      message += ` Its coordinates were outside 0..${MAX_COORDINATE}: moved by (${+dx.toFixed(2)}, ${+dy.toFixed(2)})` +
        `${scale === 1 ? '' : `, scaled by ${+scale.toFixed(4)}`} and rounded.`;
    }
    // The page's truth is per stroke: a file's that cuts inside strokes is kept so, and says so.
    const strokeFirsts = new Set(firstPoints());
    if (ink.truth?.some((start) => !strokeFirsts.has(start))) {
      message += ' Its truth cuts inside strokes; the page gives each stroke the character of its first point.';
    }
    setStatus(message);
    state.loadMessage = message;
    // A stroke the file's truth leaves out stays unmarked.
    state.truthOwner = ink.strokeChars ? ink.strokeChars.map((c) => c ?? -1) : null;
    state.truthLabels = new Map();
    // Each character's text, by its first stroke.
    if (state.truthOwner && ink.labels) {
      const seen = new Set();
      state.truthOwner.forEach((c, s) => {
        if (c < 0 || seen.has(c)) return;
        seen.add(c);
        state.truthLabels.set(s, ink.labels[c] ?? '');
      });
    }
    state.truthFromFile = ink.truth !== null;
    resegment();
    draw();
  } catch (error) {
    setStatus(error.message, 'error');
  }
}

function save() {
  // The ink and, as truth, only the truth: what the user marked or the file
  // gave. A segmenter's cut is an answer to be scored against the truth;
  // saved as truth, it would score itself perfect.
  // The file's labels go back with their characters; others stay empty.
  const shapes = truthShapes();
  const text = writeInkml(state.strokes, shapes, { labels: shapes.map((shape) => state.truthLabels.get(shape.strokes[0]) ?? '') });
  const url = URL.createObjectURL(new Blob([text], { type: 'application/inkml+xml' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = 'vardelo-ink.inkml';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

$('undo').addEventListener('click', undo);
$('clear').addEventListener('click', clear);
$('save').addEventListener('click', save);
$('mark').addEventListener('click', () => setMarking(!state.marking));
$('clear-truth').addEventListener('click', () => {
  state.truthOwner = null;
  state.truthLabels = new Map();
  state.truthFromFile = false;
  setStatus('');
  showResult(pointsFromStrokes(state.strokes).length);
  draw();
});
$('sample').addEventListener('click', async () => {
  try {
    const response = await fetch(SAMPLE);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    loadText(await response.text(), SAMPLE.split('/').pop());
  } catch (error) {
    setStatus(`Could not load the sample: ${error.message}`, 'error');
  }
});
$('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file) return;
  if (file.size > 16 * 1024 * 1024) {
    setStatus(`${file.name} is larger than 16 MB`, 'error');
    return;
  }
  loadText(isBinaryInk(file.name) ? new Uint8Array(await file.arrayBuffer()) : await file.text(), file.name);
});
// A dragged slider fires faster than long ink can be cut: cut once a frame.
let cutScheduled = false;
slider.addEventListener('input', () => {
  state.sensitivity = Number(slider.value);
  $('sensitivity-value').textContent = slider.value;
  if (cutScheduled) return;
  cutScheduled = true;
  requestAnimationFrame(() => {
    cutScheduled = false;
    resegment();
    draw();
  });
});
for (const method of METHODS) {
  $(`method-${method}`).addEventListener('change', (event) => {
    if (event.target.checked) setMethod(method);
  });
}
document.addEventListener('keydown', (event) => {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'z' && !event.shiftKey) {
    event.preventDefault();
    undo();
  }
});
const resizes = new ResizeObserver(resizeCanvas);
resizes.observe(canvas);
resizes.observe(mirror);

// What the page shows, for tests and for the console.
window.vardeloPlayground = {
  points: () => pointsFromStrokes(state.strokes),
  starts: () => [...state.starts],
  sensitivity: () => state.sensitivity,
  // The truth's character starts, or null when there is none.
  truth: () => (state.truthOwner === null ? null : truthStarts()),
  marking: () => state.marking,
  method: () => state.method,
  lineStarts: () => [...state.lineStarts],
  lineStrokeCharacter: () => [...state.lineAssignment.strokeCharacter],
  drawn: (id) => structuredClone(drawn[id]),
};

// The two modules load side by side; the page works with whichever came.
const [core, line] = await Promise.allSettled([
  load(new URL('./vardelo.wasm', import.meta.url)),
  loadLine(new URL('./vardelo_line.wasm', import.meta.url)),
]);
const problems = [];
if (core.status === 'fulfilled') vardelo = core.value;
else problems.push(`Could not load the WebAssembly module (vardelo.wasm): ${core.reason.message}`);
if (line.status === 'fulfilled') vardeloLine = line.value;
else {
  problems.push(`Could not load the line segmenter (vardelo_line.wasm): ${line.reason.message}`);
  for (const method of ['line', 'both']) $(`method-${method}`).disabled = true;
}
if (vardelo) {
  const requested = new URLSearchParams(window.location.search).get('method');
  document.body.dataset.ready = 'true';
  // The line segmenter unless asked otherwise (?method=core or both), or unless it did not load.
  const fallback = vardeloLine ? 'line' : 'core';
  setMethod(METHODS.includes(requested) && (requested === 'core' || vardeloLine) ? requested : fallback);
}
if (problems.length > 0) setStatus(problems.join(' '), 'error');
