// The playground page: pointer input on a canvas, segmentation after every
// stroke, colours and boxes per character, sensitivity slider, files.
import { characters, load, MAX_COORDINATE, pointsFromStrokes } from './vardelo.js';
import { boundsOf, fitToRange, parseInk, writeInkml } from './ink-formats.js';

const COLOURS = ['#3b63c4', '#e0622a', '#2e9e5b', '#c43b8e', '#8a5cd6', '#c98f00', '#1b93a5', '#c2413b', '#5b7a1e', '#7a5230'];
const SAMPLE = 'samples/six-characters.inkml';

const $ = (id) => document.getElementById(id);
const canvas = $('ink');
const context = canvas.getContext('2d');
const slider = $('sensitivity');

const state = {
  strokes: [], // finished strokes, [[x, y], ...] in library coordinates
  current: null, // the stroke being written
  pointerId: null,
  sensitivity: Number(slider.value),
  starts: [0],
  parts: [],
  truth: null, // character starts a loaded file gave, until the ink changes
  loadMessage: '',
  fitToInk: false, // after a load the view frames the ink; else 0..2037 spans the width
  view: { scale: 1, x0: 0, y0: 0 },
};
let vardelo = null;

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
  const width = Math.round(canvas.clientWidth * ratio);
  const height = Math.round(canvas.clientHeight * ratio);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  if (state.current === null) computeView();
  draw();
}

function strokePath(stroke) {
  context.beginPath();
  const [x, y] = toScreen(stroke[0]);
  context.moveTo(x, y);
  if (stroke.length === 1) context.lineTo(x + 0.01, y); // a dot
  for (let i = 1; i < stroke.length; ++i) context.lineTo(...toScreen(stroke[i]));
  context.stroke();
}

function roundedRect(x, y, w, h, r) {
  context.beginPath();
  context.moveTo(x + r, y);
  context.arcTo(x + w, y, x + w, y + h, r);
  context.arcTo(x + w, y + h, x, y + h, r);
  context.arcTo(x, y + h, x, y, r);
  context.arcTo(x, y, x + w, y, r);
  context.closePath();
}

function draw() {
  const ratio = window.devicePixelRatio || 1;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, canvas.clientWidth, canvas.clientHeight);
  context.lineCap = 'round';
  context.lineJoin = 'round';
  const lineWidth = Math.max(2.5, Math.min(4.5, state.view.scale * 9));

  state.parts.forEach((part, k) => {
    if (part.box === null) return;
    const colour = colourOf(k);
    const pad = 7;
    const [left, top] = toScreen([part.box.left, part.box.top]);
    const [right, bottom] = toScreen([part.box.right, part.box.bottom]);
    const box = [left - pad, top - pad, right - left + 2 * pad, bottom - top + 2 * pad];
    context.fillStyle = `${colour}12`;
    context.strokeStyle = `${colour}aa`;
    context.lineWidth = 1.5;
    context.setLineDash([6, 4]);
    roundedRect(...box, 6);
    context.fill();
    context.stroke();
    context.setLineDash([]);

    // Label: character number and its first point's index.
    const label = `${k + 1} · ${part.start}`;
    context.font = '600 12px system-ui, sans-serif';
    const w = context.measureText(label).width + 12;
    const lx = Math.max(2, Math.min(box[0], canvas.clientWidth - w - 2));
    const ly = Math.max(2, box[1] - 21);
    context.fillStyle = colour;
    roundedRect(lx, ly, w, 18, 9);
    context.fill();
    context.fillStyle = '#fff';
    context.textBaseline = 'middle';
    context.fillText(label, lx + 6, ly + 9.5);

    context.strokeStyle = colour;
    context.lineWidth = lineWidth;
    for (let s = part.strokeStart; s < part.strokeEnd; ++s) strokePath(state.strokes[s]);
  });

  if (state.current && state.current.length > 0) {
    context.strokeStyle = '#1f2430';
    context.lineWidth = lineWidth;
    strokePath(state.current);
  }
}

function setStatus(text, kind = '') {
  const status = $('status');
  status.textContent = text;
  status.className = `status ${kind}`;
}

function resegment() {
  const points = pointsFromStrokes(state.strokes);
  state.starts = state.strokes.length > 0 && vardelo ? vardelo.split(points, { sensitivity: state.sensitivity }) : [0];
  state.parts = state.strokes.length > 0 ? characters(points, state.starts) : [];
  showResult(points.length);
}

function showResult(pointCount) {
  const n = state.parts.length;
  const strokes = state.strokes.length;
  $('summary').textContent =
    n === 0 ? 'No ink yet.' : `${n} character${n === 1 ? '' : 's'} in ${strokes} stroke${strokes === 1 ? '' : 's'}, ${pointCount} points`;
  const starts = $('starts');
  starts.textContent = n === 0 ? '–' : state.starts.join(', ');
  starts.dataset.starts = n === 0 ? '' : state.starts.join(',');
  $('chips').replaceChildren(
    ...state.parts.map((part, k) => {
      const chip = document.createElement('li');
      chip.style.setProperty('--chip', colourOf(k));
      chip.textContent = `${k + 1}: points ${part.start}–${part.end - 1}`;
      return chip;
    }),
  );
  $('hint').hidden = strokes > 0 || state.current !== null;
  $('undo').disabled = strokes === 0;
  $('clear').disabled = strokes === 0;
  $('save').disabled = strokes === 0;
  if (state.truth) {
    const same = state.truth.join(',') === state.starts.join(',');
    const note = same
      ? `Matches the file's own segmentation (${state.truth.length} characters).`
      : `The file's own segmentation differs: ${state.truth.join(', ')}.`;
    setStatus(`${state.loadMessage} ${note}`, same ? 'good' : '');
  }
}

function inkChanged() {
  if (state.truth || state.loadMessage) {
    state.truth = null;
    state.loadMessage = '';
    setStatus('');
  }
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
  inkChanged();
  resegment();
  draw();
}

function clear() {
  state.strokes = [];
  state.fitToInk = false;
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
    state.truth = null;
    computeView();
    const pointCount = state.strokes.reduce((n, s) => n + s.length, 0);
    let message = `Loaded ${name}: ${state.strokes.length} strokes, ${pointCount} points.`;
    if (fitted.transform) {
      const { dx, dy, scale } = fitted.transform;
      message += ` Its coordinates were outside 0..${MAX_COORDINATE}: moved by (${+dx.toFixed(2)}, ${+dy.toFixed(2)})` +
        `${scale === 1 ? '' : `, scaled by ${+scale.toFixed(4)}`} and rounded.`;
    }
    setStatus(message);
    state.loadMessage = message;
    state.truth = ink.truth;
    resegment();
    draw();
  } catch (error) {
    setStatus(error.message, 'error');
  }
}

function save() {
  const text = writeInkml(state.strokes, state.parts, { sensitivity: state.sensitivity });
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
  loadText(await file.text(), file.name);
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
document.addEventListener('keydown', (event) => {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'z' && !event.shiftKey) {
    event.preventDefault();
    undo();
  }
});
new ResizeObserver(resizeCanvas).observe(canvas);

// What the page shows, for tests and for the console.
window.vardeloPlayground = {
  points: () => pointsFromStrokes(state.strokes),
  starts: () => [...state.starts],
  sensitivity: () => state.sensitivity,
  truth: () => (state.truth ? [...state.truth] : null),
};

try {
  vardelo = await load(new URL('./vardelo.wasm', import.meta.url));
  document.body.dataset.ready = 'true';
  resegment();
  draw();
} catch (error) {
  setStatus(`Could not load the WebAssembly module (vardelo.wasm): ${error.message}`, 'error');
}
