// SPDX-License-Identifier: Apache-2.0
// The playground in Debian's Chromium, driven by playwright-core: writing
// with the mouse and a finger, the slider, loading files, InkML reading, the
// switch between the core and the line segmenter.
// Environment: VARDELO_CHROMIUM (else chromium on PATH), VARDELO_WASM and
// VARDELO_LINE_WASM (the modules the page serves are web/vardelo.wasm and
// web/vardelo_line.wasm; these answer for Node), VARDELO_SCREENSHOT_DIR
// (default build/playground), VARDELO_TOOL (the native tool, which then
// scores a saved file; without it that check is skipped).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import process from 'node:process';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { load, loadLine, MAX_COORDINATE } from '../../vardelo.js';
import { startServer } from '../../serve.mjs';

const web = fileURLToPath(new URL('../../', import.meta.url));
const screenshots = process.env.VARDELO_SCREENSHOT_DIR || resolve(web, '../build/playground');
const sample = join(web, 'samples/six-characters.inkml');
const sampleTruth = [0, 16, 30, 49, 71, 97];

function findChromium() {
  if (process.env.VARDELO_CHROMIUM) return process.env.VARDELO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH; set VARDELO_CHROMIUM');
}

let server;
let baseUrl;
let browser;
let vardelo;
let vardeloLine;

before(async () => {
  vardelo = await load(process.env.VARDELO_WASM || join(web, 'vardelo.wasm'));
  vardeloLine = await loadLine(process.env.VARDELO_LINE_WASM || join(web, 'vardelo_line.wasm'));
  ({ server, url: baseUrl } = await startServer({ root: web, port: 0 }));
  const asRoot = process.getuid?.() === 0;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium's sandbox cannot start as root; users keep it.
    chromiumSandbox: !asRoot,
    args: [
      '--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', ...(asRoot ? ['--no-sandbox'] : []),
    ],
  });
  mkdirSync(screenshots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
});

// The page opens on the line segmenter; the tests of the core ask for it.
async function openPage(options = { viewport: { width: 1100, height: 860 } }, query = '?method=core') {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.goto(baseUrl + query);
  await page.waitForSelector('body[data-ready="true"]');
  return { page, context, errors };
}

// What the page shows, and what the library says for the page's own points.
async function shownAndExpected(page) {
  // The page cuts in an animation frame after a slider move; let it run.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  const shown = (await page.locator('#starts').getAttribute('data-starts')).split(',').filter(Boolean).map(Number);
  const points = await page.evaluate(() => window.vardeloPlayground.points());
  const sensitivity = Number(await page.locator('#sensitivity').inputValue());
  return { shown, points, expected: vardelo.split(points, { sensitivity }) };
}

// A stroke from a to b (fractions of the canvas) with the mouse.
async function mouseStroke(page, box, [ax, ay], [bx, by]) {
  await page.mouse.move(box.x + ax * box.width, box.y + ay * box.height);
  await page.mouse.down();
  await page.mouse.move(box.x + bx * box.width, box.y + by * box.height, { steps: 8 });
  await page.mouse.up();
}

// Clicks Save and returns the file the page wrote.
async function saveInk(page, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save').click()]);
  const path = join(screenshots, name);
  await download.saveAs(path);
  return { path, text: readFileSync(path, 'utf8') };
}

describe('playground', () => {
  it('opens on the line segmenter; ?method= still chooses', async () => {
    for (const [query, method] of [['', 'line'], ['?method=core', 'core'], ['?method=both', 'both'], ['?method=nonsense', 'line']]) {
      const { page, context, errors } = await openPage(undefined, query);
      assert.equal(await page.evaluate(() => window.vardeloPlayground.method()), method, query);
      assert.equal(await page.locator(`#method-${method}`).isChecked(), true, query);
      assert.equal(await page.locator('#result-line').isHidden(), method === 'core', query);
      assert.equal(await page.locator('#result-core').isHidden(), method === 'line', query);
      assert.equal(await page.locator('#sensitivity').isDisabled(), method === 'line', query);
      assert.equal(await page.locator('#paper-tag').textContent(), method === 'line' ? 'Line segmenter' : 'Core', query);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it('segments what is written with the mouse like the library does', async () => {
    const { page, context, errors } = await openPage();
    const box = await page.locator('#ink').boundingBox();
    // A cross on the left, two bars on the right: two characters.
    await mouseStroke(page, box, [0.1, 0.5], [0.25, 0.5]);
    await mouseStroke(page, box, [0.175, 0.25], [0.175, 0.75]);
    await mouseStroke(page, box, [0.45, 0.35], [0.6, 0.35]);
    await mouseStroke(page, box, [0.42, 0.7], [0.63, 0.7]);

    const { shown, points, expected } = await shownAndExpected(page);
    assert.equal(points.filter((p) => p[2] === 64).length, 4);
    assert.ok(points.every(([x, y]) => x >= 0 && y >= 0 && x <= MAX_COORDINATE && y <= MAX_COORDINATE));
    assert.deepEqual(shown, expected);
    assert.equal(shown.length, 2);
    const secondStart = points.findIndex((p, i) => i > 0 && points.slice(0, i).filter((q) => q[2] === 64).length === 2);
    assert.equal(shown[1], secondStart);
    assert.match(await page.locator('#summary').textContent(), /^2 characters in 4 strokes/);
    assert.equal(await page.locator('#chips li').count(), 2);

    await page.locator('#undo').click();
    const undone = await shownAndExpected(page);
    assert.equal(undone.points.filter((p) => p[2] === 64).length, 3);
    assert.deepEqual(undone.shown, undone.expected);

    await page.keyboard.press('Control+z');
    assert.equal((await shownAndExpected(page)).points.filter((p) => p[2] === 64).length, 2);
    await page.locator('#clear').click();
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.points()), []);
    assert.equal(await page.locator('#summary').textContent(), 'No ink yet.');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('takes a pen, and ignores the right mouse button', async () => {
    const { page, context, errors } = await openPage();
    const box = await page.locator('#ink').boundingBox();
    await page.evaluate(() => {
      window.pointerTypes = [];
      document.getElementById('ink').addEventListener('pointerdown', (e) => window.pointerTypes.push(e.pointerType));
    });
    const cdp = await context.newCDPSession(page);
    const pen = (type, [fx, fy]) =>
      cdp.send('Input.dispatchMouseEvent', {
        type, pointerType: 'pen', button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1,
        x: box.x + fx * box.width, y: box.y + fy * box.height, force: 0.5,
      });
    for (const [a, b] of [[[0.2, 0.3], [0.2, 0.7]], [[0.7, 0.3], [0.8, 0.7]]]) {
      await pen('mousePressed', a);
      for (let k = 1; k <= 5; ++k) await pen('mouseMoved', [a[0] + ((b[0] - a[0]) * k) / 5, a[1] + ((b[1] - a[1]) * k) / 5]);
      await pen('mouseReleased', b);
    }
    let state = await shownAndExpected(page);
    assert.equal(state.points.filter((p) => p[2] === 64).length, 2);
    assert.deepEqual(state.shown, state.expected);
    assert.equal(state.shown.length, 2);
    assert.deepEqual(await page.evaluate(() => window.pointerTypes), ['pen', 'pen']);

    await page.mouse.move(box.x + 0.5 * box.width, box.y + 0.5 * box.height);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(box.x + 0.6 * box.width, box.y + 0.6 * box.height, { steps: 4 });
    await page.mouse.up({ button: 'right' });
    state = await shownAndExpected(page);
    assert.equal(state.points.filter((p) => p[2] === 64).length, 2);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('loads a sample file, matches its truth and re-segments as the slider moves', async () => {
    const { page, context, errors } = await openPage();
    await page.locator('#file').setInputFiles(sample);
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    let state = await shownAndExpected(page);
    assert.deepEqual(state.shown, sampleTruth);
    assert.deepEqual(state.shown, state.expected);
    assert.match(await page.locator('#status').textContent(), /Matches the file's own segmentation \(6 characters\)/);
    await page.screenshot({ path: join(screenshots, 'screenshot.png') });

    const slider = page.locator('#sensitivity');
    await slider.focus();
    await page.keyboard.press('End');
    assert.equal(await page.locator('#sensitivity-value').textContent(), '100');
    state = await shownAndExpected(page);
    assert.deepEqual(state.shown, state.expected);
    assert.notDeepEqual(state.shown, sampleTruth, 'the sample cuts fewer characters at 100');
    assert.match(await page.locator('#status').textContent(), /differs/);

    await page.keyboard.press('Home');
    state = await shownAndExpected(page);
    assert.equal(await page.locator('#sensitivity-value').textContent(), '0');
    assert.deepEqual(state.shown, state.expected);
    for (let i = 0; i < 5; ++i) await page.keyboard.press('PageUp');
    state = await shownAndExpected(page);
    assert.deepEqual(state.shown, state.expected);

    // Saving gives InkML that reads back as the same ink with the shown segmentation.
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save').click()]);
    const saved = join(screenshots, 'saved.inkml');
    await download.saveAs(saved);
    await page.locator('#clear').click();
    await page.locator('#file').setInputFiles(saved);
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    const reread = await shownAndExpected(page);
    assert.deepEqual(reread.points, state.points);
    assert.match(await page.locator('#status').textContent(), /Matches the file's own segmentation/);
    // The file's labels are saved with its characters, not emptied.
    const labels = (text) => [...text.matchAll(/<annotation type="truth">([^<]*)<\/annotation>/g)].map((m) => m[1]);
    assert.deepEqual(labels(readFileSync(saved, 'utf8')), ['十', '二', '三', '川', '口', '人']);

    // A stroke written after loading belongs to no truth character until it is marked.
    const box = await page.locator('#ink').boundingBox();
    await mouseStroke(page, box, [0.92, 0.3], [0.97, 0.7]);
    const strokes = (await page.evaluate(() => window.vardeloPlayground.points())).filter((p) => p[2] === 64).length;
    const truthStrokes = (await page.evaluate(() => window.vardeloPlayground.drawn('truth'))).flatMap((t) => t.strokes);
    assert.equal(truthStrokes.length, strokes - 1);
    assert.ok(!truthStrokes.includes(strokes - 1), 'the new stroke joined a truth character');
    const unmarked = await saveInk(page, 'saved-new-stroke.inkml');
    assert.deepEqual(labels(unmarked.text), ['十', '二', '三', '川', '口', '人']);
    assert.doesNotMatch(unmarked.text, new RegExp(`traceDataRef="#t${strokes - 1}"`));
    // Marked, it begins a character of its own, of no known text.
    await page.locator('#mark').click();
    await page.mouse.click(box.x + 0.945 * box.width, box.y + 0.5 * box.height);
    await page.locator('#mark').click();
    const marked = await page.evaluate(() => window.vardeloPlayground.drawn('truth'));
    assert.deepEqual(marked[marked.length - 1].strokes, [strokes - 1]);
    assert.deepEqual(labels((await saveInk(page, 'saved-new-marked.inkml')).text), ['十', '二', '三', '川', '口', '人', '']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('reads the examples of the vardelo tool with their truth', async () => {
    const examples = join(web, '../examples/hanzi');
    const names = readdirSync(examples).filter((name) => /\.(inkml|json)$/.test(name)).sort();
    assert.ok(names.length >= 2, `no examples in ${examples}`);
    const { page, context, errors } = await openPage();
    for (const name of names) {
      await page.locator('#file').setInputFiles(join(examples, name));
      await page.waitForFunction((n) => document.getElementById('status').textContent.startsWith(`Loaded ${n}`), name);
      const state = await shownAndExpected(page);
      assert.deepEqual(state.shown, state.expected, name);
      // The JSON form of a line carries its truth as char_starts; the InkML
      // form must give the same from its nested traceGroups.
      const json = join(examples, name.replace(/\.inkml$/, '.json'));
      const truth = await page.evaluate(() => window.vardeloPlayground.truth());
      if (existsSync(json)) {
        assert.deepEqual(truth, JSON.parse(readFileSync(json, 'utf8')).char_starts, name);
      } else {
        assert.ok(truth?.length > 1, `${name} has truth`);
      }
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('reports a bad file on the page and keeps working', async () => {
    const { page, context, errors } = await openPage();
    await page.locator('#file').setInputFiles({ name: 'broken.json', mimeType: 'application/json', buffer: Buffer.from('{"strokes": [') });
    assert.match(await page.locator('#status').textContent(), /^broken\.json: malformed JSON/);
    assert.equal(await page.locator('#status.error').count(), 1);
    await page.locator('#file').setInputFiles({
      name: 'far.json', mimeType: 'application/json',
      buffer: Buffer.from('{"strokes": [[[-500, 10], [-400, 90]], [[4000, 10], [4100, 90]]]}'),
    });
    const state = await shownAndExpected(page);
    assert.ok(state.points.every(([x, y]) => x >= 0 && y >= 0 && x <= MAX_COORDINATE && y <= MAX_COORDINATE));
    assert.deepEqual(state.shown, state.expected);
    assert.match(await page.locator('#status').textContent(), /outside 0\.\.2037: moved by \(500, -10\), scaled by/);

    // UNIPEN is read, its truth too; a broken one is named as UNIPEN, not as JSON.
    const unipen = '.VERSION 1.0\n.COORD X Y\n.PEN_DOWN\n10 10\n20 60\n.PEN_UP\n.PEN_DOWN\n400 10\n420 60\n.PEN_UP\n' +
      '.SEGMENT CHARACTER 0 ? "a"\n.SEGMENT CHARACTER 1 ? "b"\n';
    await page.locator('#file').setInputFiles({ name: 'line.unp', mimeType: 'text/plain', buffer: Buffer.from(unipen) });
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded line.unp'));
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.truth()), [0, 2]);
    assert.equal((await shownAndExpected(page)).points.length, 4);
    await page.locator('#file').setInputFiles({ name: 'bad.unp', mimeType: 'text/plain', buffer: Buffer.from('.COORD X Y\n.PEN_DOWN\n1 x\n') });
    assert.match(await page.locator('#status.error').textContent(), /^bad\.unp: line 3: not a number: "x"/);
    await page.locator('#file').setInputFiles({ name: 'line.zpt', mimeType: 'application/octet-stream', buffer: Buffer.from([10, 0, 10, 0, 64, 1]) });
    // The bytes are read asynchronously: wait for the page to say so.
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('line.zpt'));
    assert.match(await page.locator('#status.error').textContent(), /^line\.zpt: record 1 \(byte 5\): truncated/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('fits a phone screen and takes a finger', async () => {
    const { page, context, errors } = await openPage({
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
    // Buttons take taps. (They come first: in headless Chromium a synthetic
    // touch drag on a touch-action: none element swallows the next tap's click.)
    await page.locator('#sample').tap();
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
    const loaded = await shownAndExpected(page);
    assert.deepEqual(loaded.shown, sampleTruth);
    assert.deepEqual(loaded.shown, loaded.expected);
    await page.locator('#clear').tap();
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.points()), []);

    const box = await page.locator('#ink').boundingBox();
    const cdp = await context.newCDPSession(page);
    const touch = async (type, [fx, fy]) =>
      cdp.send('Input.dispatchTouchEvent', {
        type,
        touchPoints: type === 'touchEnd' ? [] : [{ x: box.x + fx * box.width, y: box.y + fy * box.height }],
      });
    for (const [a, b] of [[[0.1, 0.3], [0.1, 0.7]], [[0.2, 0.3], [0.2, 0.7]], [[0.6, 0.5], [0.85, 0.5]]]) {
      await touch('touchStart', a);
      for (let k = 1; k <= 6; ++k) await touch('touchMove', [a[0] + ((b[0] - a[0]) * k) / 6, a[1] + ((b[1] - a[1]) * k) / 6]);
      await touch('touchEnd', b);
    }
    const state = await shownAndExpected(page);
    assert.equal(state.points.filter((p) => p[2] === 64).length, 3);
    assert.deepEqual(state.shown, state.expected);
    await page.screenshot({ path: join(screenshots, 'phone.png'), fullPage: true });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// The strokes each drawn colour holds on a canvas, and what the library says.
const PALETTE = ['#3b63c4', '#e0622a', '#2e9e5b', '#c43b8e', '#8a5cd6', '#c98f00', '#1b93a5', '#c2413b', '#5b7a1e', '#7a5230'];
const groupsOfCore = (starts, points) => {
  // Stroke k belongs to the character whose start is the last at or before its first point.
  const firsts = [];
  points.forEach((p, i) => {
    if (i === 0 || points[i - 1][2] === 64) firsts.push(i);
  });
  const groups = starts.map(() => []);
  firsts.forEach((first, s) => groups[starts.filter((start) => start <= first).length - 1].push(s));
  return groups;
};
const groupsOfLine = (strokeCharacter) => {
  const groups = [];
  strokeCharacter.forEach((k, s) => (groups[k] ??= []).push(s));
  return groups;
};

// The palette colour nearest to the darkest pixel around an ink point.
async function colourAt(page, canvasId, [x, y]) {
  const rgb = await page.evaluate(({ id, x, y, max }) => {
    const canvas = document.getElementById(id);
    const ratio = canvas.width / canvas.clientWidth;
    const cx = Math.round((x * canvas.clientWidth) / max * ratio);
    const cy = Math.round((y * canvas.clientWidth) / max * ratio);
    const data = canvas.getContext('2d').getImageData(cx - 2, cy - 2, 5, 5).data;
    let best = null;
    for (let i = 0; i < data.length; i += 4) {
      const sum = data[i] + data[i + 1] + data[i + 2] + (255 - data[i + 3]) * 3;
      if (best === null || sum < best.sum) best = { sum, rgb: [data[i], data[i + 1], data[i + 2]] };
    }
    return best.rgb;
  }, { id: canvasId, x, y, max: MAX_COORDINATE });
  const distance = (hex) => [1, 3, 5].reduce((d, k, c) => d + (parseInt(hex.slice(k, k + 2), 16) - rgb[c]) ** 2, 0);
  return PALETTE.reduce((a, b) => (distance(b) < distance(a) ? b : a));
}

async function shownLine(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  const shown = (await page.locator('#line-starts').getAttribute('data-starts')).split(',').filter(Boolean).map(Number);
  const points = await page.evaluate(() => window.vardeloPlayground.points());
  return { shown, points, strokeCharacter: await page.evaluate(() => window.vardeloPlayground.lineStrokeCharacter()) };
}

describe('segmenter switch', () => {
  it('shows the core, the line segmenter or both, each cut and coloured as its library cuts', async () => {
    const { page, context, errors } = await openPage();
    const box = await page.locator('#ink').boundingBox();
    // A cross, two bars, then a short stroke added back to the cross: the
    // core keeps strokes in writing order, the line segmenter gives the late
    // stroke to the cross.
    await mouseStroke(page, box, [0.1, 0.5], [0.25, 0.5]);
    await mouseStroke(page, box, [0.175, 0.25], [0.175, 0.75]);
    await mouseStroke(page, box, [0.45, 0.35], [0.6, 0.35]);
    await mouseStroke(page, box, [0.42, 0.7], [0.63, 0.7]);
    await mouseStroke(page, box, [0.21, 0.3], [0.23, 0.34]);
    const core = await shownAndExpected(page);
    assert.deepEqual(core.shown, core.expected);
    const points = core.points;
    const late = points.slice(points.findLastIndex((p, i) => i < points.length - 1 && p[2] === 64) + 1);
    const latePoint = late[Math.floor(late.length / 2)];
    const coreGroups = groupsOfCore(core.shown, points);
    const drawnGroups = async (id) => (await page.evaluate((i) => window.vardeloPlayground.drawn(i), id)).map((d) => d.strokes);
    assert.deepEqual(await drawnGroups('ink'), coreGroups);
    assert.equal(await page.locator('#result-line').isHidden(), true);
    const coreColour = PALETTE[coreGroups.findIndex((g) => g.includes(4))];

    await page.locator('label[for="method-line"]').click();
    assert.equal(await page.evaluate(() => window.vardeloPlayground.method()), 'line');
    const line = await shownLine(page);
    const expected = vardeloLine.assign(points);
    assert.deepEqual(line.shown, vardeloLine.split(points));
    assert.deepEqual(line.strokeCharacter, expected.strokeCharacter);
    assert.deepEqual(line.strokeCharacter, [0, 0, 1, 1, 0], 'the late stroke goes back to the cross');
    assert.deepEqual(await drawnGroups('ink'), groupsOfLine(expected.strokeCharacter));
    const drawnBoxes = (await page.evaluate(() => window.vardeloPlayground.drawn('ink'))).map((d) => d.box);
    assert.deepEqual(drawnBoxes, expected.characters.map((c) => c.box));
    assert.equal(await colourAt(page, 'ink', latePoint), PALETTE[0]);
    assert.equal(await page.locator('#result-core').isHidden(), true);
    assert.equal(await page.locator('#paper-line').isHidden(), true);
    assert.equal(await page.locator('#sensitivity').isDisabled(), true);
    assert.match(await page.locator('#line-summary').textContent(), /^2 characters in 5 strokes/);
    assert.equal(await page.locator('#line-chips li').count(), 2);

    await page.locator('label[for="method-both"]').click();
    assert.equal(await page.locator('#paper-line').isVisible(), true);
    assert.equal(await page.locator('#result-core').isVisible(), true);
    assert.equal(await page.locator('#result-line').isVisible(), true);
    assert.deepEqual(await drawnGroups('ink'), coreGroups);
    assert.deepEqual(await drawnGroups('ink-line'), groupsOfLine(expected.strokeCharacter));
    assert.equal(await colourAt(page, 'ink', latePoint), coreColour);
    assert.equal(await colourAt(page, 'ink-line', latePoint), PALETTE[0]);
    assert.notEqual(coreColour, PALETTE[0]);

    // The slider moves the core alone.
    const slider = page.locator('#sensitivity');
    assert.equal(await slider.isDisabled(), false);
    await slider.focus();
    for (const key of ['End', 'Home']) {
      await page.keyboard.press(key);
      const moved = await shownAndExpected(page);
      assert.deepEqual(moved.shown, moved.expected);
      assert.deepEqual((await shownLine(page)).shown, line.shown);
    }

    // Undo takes the late stroke away from the line segmenter's answer too.
    await page.locator('#undo').click();
    const undone = await shownLine(page);
    assert.deepEqual(undone.strokeCharacter, vardeloLine.assign(undone.points).strokeCharacter);
    assert.equal(undone.strokeCharacter.length, 4);
    await page.locator('label[for="method-core"]').click();
    assert.equal(await page.locator('#paper-line').isHidden(), true);
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.drawn('ink-line')), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('compares each segmenter with a file\'s truth, draws it, and saves the truth, never a cut', async () => {
    const touching = join(web, '../examples/hanzi/touching.inkml');
    const { page, context, errors } = await openPage(undefined, '?method=line');
    assert.equal(await page.locator('#method-line').isChecked(), true);
    await page.locator('#file').setInputFiles(touching);
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    const line = await shownLine(page);
    const truth = await page.evaluate(() => window.vardeloPlayground.truth());
    assert.deepEqual(line.shown, vardeloLine.split(line.points));
    // On this line of touching characters the line segmenter finds the
    // truth and the core does not.
    assert.deepEqual(line.shown, truth);
    const coreCut = vardelo.split(line.points);
    assert.notDeepEqual(coreCut, truth);
    assert.match(await page.locator('#status').textContent(), /Matches the file's own segmentation \(7 characters\)/);
    // The truth is drawn over the ink, one frame per character.
    const drawnTruth = await page.evaluate(() => window.vardeloPlayground.drawn('truth'));
    assert.equal(drawnTruth.length, 7);
    const strokeOf = (start) => line.points.slice(0, start).filter((q) => q[2] === 64).length;
    assert.deepEqual(drawnTruth.map((t) => t.strokes[0]), truth.map(strokeOf));
    assert.deepEqual(drawnTruth.flatMap((t) => t.strokes), line.strokeCharacter.map((_, k) => k), 'every stroke in one truth frame');

    // Saved on the core's view, whose cut differs: the file's truth is saved, not the cut.
    await page.locator('label[for="method-core"]').click();
    assert.deepEqual((await shownAndExpected(page)).shown, coreCut);
    const saved = await saveInk(page, 'saved-truth.inkml');
    assert.doesNotMatch(saved.text, /type="segmenter"/);
    if (process.env.VARDELO_TOOL) {
      // Scored by the tool against the saved truth, the line segmenter is
      // right and the core is not, as on the file itself.
      const f1 = (method) => JSON.parse(execFileSync(process.env.VARDELO_TOOL,
        ['eval', '--method', method, '--json', saved.path], { encoding: 'utf8' })).result.f1;
      assert.equal(f1('line'), 1);
      assert.ok(f1('core') < 0.5, `the core scores ${f1('core')} against the truth`);
    }
    await page.locator('#clear').click();
    assert.equal(await page.evaluate(() => window.vardeloPlayground.truth()), null);
    await page.locator('#file').setInputFiles(saved.path);
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.truth()), truth);
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.points()), line.points);

    await page.locator('label[for="method-both"]').click();
    const status = await page.locator('#status').textContent();
    assert.match(status, /The core differs from the file's own segmentation/);
    assert.match(status, /The line segmenter matches the file's own segmentation \(7 characters\)/);
    await page.locator('#file').setInputFiles(touching);
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded touching'));
    await page.screenshot({ path: join(screenshots, 'screenshot-both.png'), fullPage: true });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('saves drawn ink without truth until the user marks it, then the marks', async () => {
    const { page, context, errors } = await openPage(undefined, '');
    const box = await page.locator('#ink').boundingBox();
    // Three bars well apart: every segmenter cuts three characters.
    const bars = [[[0.1, 0.3], [0.1, 0.7]], [[0.4, 0.3], [0.4, 0.7]], [[0.7, 0.3], [0.7, 0.7]]];
    for (const [a, b] of bars) await mouseStroke(page, box, a, b);
    const { shown, points } = await shownLine(page);
    assert.equal(shown.length, 3);
    assert.equal(await page.evaluate(() => window.vardeloPlayground.truth()), null);
    // No truth yet: none is saved, however the ink was cut.
    let saved = await saveInk(page, 'saved-untruthed.inkml');
    assert.doesNotMatch(saved.text, /type="truth"/);
    assert.equal((saved.text.match(/<trace /g) ?? []).length, 3);

    // Marking: a click on the third bar begins a second character there; drawing is off meanwhile.
    await page.locator('#mark').click();
    assert.equal(await page.locator('#mark').getAttribute('aria-pressed'), 'true');
    const click = async ([fx, fy]) => page.mouse.click(box.x + fx * box.width, box.y + fy * box.height);
    await click([0.7, 0.5]);
    const thirdStart = points.findIndex((p, i) => i > 0 && points.slice(0, i).filter((q) => q[2] === 64).length === 2);
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.truth()), [0, thirdStart]);
    assert.equal((await page.evaluate(() => window.vardeloPlayground.points())).length, points.length, 'a click in marking draws nothing');
    assert.deepEqual((await page.evaluate(() => window.vardeloPlayground.drawn('truth'))).map((t) => t.strokes), [[0, 1], [2]]);
    assert.match(await page.locator('#status').textContent(), /Your truth differs: 0, \d+\./);
    await click([0.4, 0.5]);
    assert.match(await page.locator('#status').textContent(), /Matches your truth \(3 characters\)/);
    await click([0.4, 0.5]); // unmarked again
    await page.locator('#mark').click();
    const marked = await page.evaluate(() => window.vardeloPlayground.truth());
    assert.deepEqual(marked, [0, thirdStart]);

    // The marks are saved as the truth, and read back as such.
    saved = await saveInk(page, 'saved-marked.inkml');
    // Two characters of unknown text: their labels stay empty, not "1" and "2".
    assert.equal((saved.text.match(/<annotation type="truth"><\/annotation>/g) ?? []).length, 2);
    await page.locator('#clear').click();
    await page.locator('#file').setInputFiles(saved.path);
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.truth()), marked);
    assert.match(await page.locator('#status').textContent(), /The file's own segmentation differs: /);
    await page.locator('#clear-truth').click();
    assert.equal(await page.evaluate(() => window.vardeloPlayground.truth()), null);
    assert.deepEqual(await page.evaluate(() => window.vardeloPlayground.drawn('truth')), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('says when a loaded truth cuts inside strokes, which it keeps per stroke', async () => {
    const { page, context, errors } = await openPage(undefined, '');
    await page.locator('#file').setInputFiles(resolve(web, '../tests/fixtures/ink/good/unipen_word_char.unp'));
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    assert.match(await page.locator('#status').textContent(), /Its truth cuts inside strokes; the page gives each stroke the character of its first point\./);
    assert.deepEqual((await page.evaluate(() => window.vardeloPlayground.drawn('truth'))).map((t) => t.strokes), [[0, 1]]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('keeps a late stroke of a loaded truth with its character when it saves', async () => {
    const { page, context, errors } = await openPage(undefined, '');
    // Traces 0 and 2 are one character, "a"; trace 1 is "b".
    await page.locator('#file').setInputFiles(resolve(web, '../tests/fixtures/ink/good/inkml_truth_late_stroke.inkml'));
    await page.waitForFunction(() => window.vardeloPlayground.points().length > 0);
    assert.deepEqual((await page.evaluate(() => window.vardeloPlayground.drawn('truth'))).map((t) => t.strokes), [[0, 2], [1]]);
    const saved = await saveInk(page, 'saved-late-truth.inkml');
    const reread = await page.evaluate(async (text) => {
      const { parseInkml } = await import('/ink-formats.js');
      const { strokeChars, labels } = parseInkml(text);
      return { strokeChars, labels };
    }, saved.text);
    assert.deepEqual(reread, { strokeChars: [0, 1, 0], labels: ['a', 'b'] });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('fits both views on a phone screen', async () => {
    const { page, context, errors } = await openPage(
      { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }, '?method=both');
    await page.locator('#sample').tap();
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
    const line = await shownLine(page);
    assert.deepEqual(line.shown, vardeloLine.split(line.points));
    // The badges of narrow characters are laid out apart.
    for (const id of ['ink', 'ink-line']) {
      const badges = (await page.evaluate((which) => window.vardeloPlayground.drawn(which), id)).map((d) => d.badge);
      assert.ok(badges.length >= 6, `${id}: ${badges.length} badges`);
      badges.forEach((a, i) => badges.slice(i + 1).forEach((b) => {
        const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        assert.ok(apart, `${id}: badges ${JSON.stringify(a)} and ${JSON.stringify(b)} overlap`);
      }));
    }
    await page.locator('label[for="method-line"]').tap();
    assert.equal(await page.evaluate(() => window.vardeloPlayground.method()), 'line');
    await page.screenshot({ path: join(screenshots, 'phone-both.png'), fullPage: true });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('recovers from the line segmenter running out of memory in the browser', async () => {
    const { page, context, errors } = await openPage();
    const result = await page.evaluate(async () => {
      const { VardeloLine, pointsFromStrokes } = await import('/vardelo.js');
      const module = await WebAssembly.compileStreaming(fetch('/vardelo_line.wasm'));
      const instance = await WebAssembly.instantiate(module, {});
      const line = new VardeloLine(instance, module);
      const { malloc, free } = instance.exports;
      const kept = malloc(2 << 20);
      for (let size = 1 << 30; size >= 16;) if (malloc(size) === 0) size >>>= 1;
      free(kept);
      // 16,384 strokes (the limit) of 12 points.
      const big = pointsFromStrokes(Array.from({ length: 16384 }, (_, k) =>
        Array.from({ length: 12 }, (_, j) => [(k % 128) * 15 + j, 15 * Math.floor(k / 128) + j])));
      let error = '';
      try {
        line.split(big);
      } catch (e) {
        error = `${e.name}: ${e.message}`;
      }
      // The fresh instance is made on the page's own thread.
      return { error, after: line.split(pointsFromStrokes([[[10, 10], [30, 30]], [[300, 10], [330, 30]]])) };
    });
    assert.match(result.error, /^OutOfMemoryError: .*unreachable/);
    assert.deepEqual(result.after, [0, 2]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('InkML reading in the browser', () => {
  const format = (channels) =>
    `<traceFormat>${channels.map((c) => `<channel name="${c}" type="decimal"/>`).join('')}</traceFormat>`;
  const ink = (body) => `<?xml version="1.0"?><ink xmlns="http://www.w3.org/2003/InkML">${body}</ink>`;
  const cases = [
    {
      name: 'X Y traces and flat truth groups',
      text: ink(`${format(['X', 'Y'])}<trace xml:id="a">10 10, 20 20</trace><trace xml:id="b">100 10, 120 30</trace>
        <traceGroup><annotation type="truth">A</annotation><traceView traceDataRef="#a"/></traceGroup>
        <traceGroup><annotation type="truth">B</annotation><traceView traceDataRef="b"/></traceGroup>`),
      result: { strokes: [[[10, 10], [20, 20]], [[100, 10], [120, 30]]], truth: [0, 2] },
    },
    {
      name: 'channel order Y X with a time channel',
      text: ink(`${format(['T', 'Y', 'X'])}<trace>0 5 7, 1 6.5 8</trace>`),
      result: { strokes: [[[7, 5], [8, 6.5]]], truth: null },
    },
    {
      name: 'no traceFormat: X then Y, a comma at the end',
      text: ink('<trace>1 2, 3 4,</trace>'),
      result: { strokes: [[[1, 2], [3, 4]]], truth: null },
    },
    {
      name: 'first and second differences, values that abut',
      text: ink(`<trace>100 200, '10 '-5, 10 -5, "2 "0, !50 !60</trace><trace>7-3, 8+4</trace>`),
      result: { strokes: [[[100, 200], [110, 195], [120, 190], [132, 185], [50, 60]], [[7, -3], [8, 4]]], truth: null },
    },
    {
      name: 'an intermittent channel present or not',
      text: ink(`<traceFormat><channel name="X"/><channel name="Y"/><intermittentChannels><channel name="F"/></intermittentChannels></traceFormat>
        <trace>1 2 0.5, 3 4</trace>`),
      result: { strokes: [[[1, 2], [3, 4]]], truth: null },
    },
    {
      name: 'traces inside truth groups',
      text: ink(`<traceGroup><annotation type="truth">A</annotation><trace>1 1, 2 2</trace><trace>3 3</trace></traceGroup>
        <traceGroup><annotation type="truth">B</annotation><trace>50 1, 60 2</trace></traceGroup>`),
      result: { strokes: [[[1, 1], [2, 2]], [[3, 3]], [[50, 1], [60, 2]]], truth: [0, 3] },
    },
    {
      name: 'a character whose view names a group of traces',
      text: ink(`<trace xml:id="a">1 1</trace><trace xml:id="b">2 2</trace><trace xml:id="c">30 30</trace>
        <traceGroup xml:id="g"><traceView traceDataRef="#b"/><traceView traceDataRef="#c"/></traceGroup>
        <traceGroup><annotation type="truth">x</annotation><traceView traceDataRef="#a"/></traceGroup>
        <traceGroup><annotation type="truth">y</annotation><traceView traceDataRef="#g"/></traceGroup>`),
      result: { strokes: [[[1, 1]], [[2, 2]], [[30, 30]]], truth: [0, 1] },
    },
    {
      name: 'nested groups, the line group holding the character groups',
      text: ink(`<trace xml:id="a">1 1, 2 2</trace><trace xml:id="b">3 3</trace><trace xml:id="c">9 9, 10 10</trace>
        <traceGroup><annotation type="truth">line</annotation>
          <traceGroup><annotation type="truth">x</annotation><traceView traceDataRef="#a"/><traceView traceDataRef="#b"/></traceGroup>
          <traceGroup><annotation type="truth">y</annotation><traceView traceDataRef="#c"/></traceGroup>
        </traceGroup>`),
      result: { strokes: [[[1, 1], [2, 2]], [[3, 3]], [[9, 9], [10, 10]]], truth: [0, 3] },
    },
    {
      name: 'the format of the trace\'s context',
      text: ink(`<definitions><context xml:id="yx">${format(['Y', 'X'])}</context></definitions>
        <trace contextRef="#yx">1 2, 3 4</trace>`),
      result: { strokes: [[[2, 1], [4, 3]]], truth: null },
    },
  ];
  const bad = [
    { name: 'malformed XML', text: '<ink><trace>1 2</ink>', message: /malformed XML/ },
    { name: 'another root', text: '<svg xmlns="http://www.w3.org/2000/svg"/>', message: /not InkML/ },
    { name: 'no trace', text: ink(''), message: /no strokes/ },
    { name: 'a point with one coordinate', text: ink('<trace xml:id="s1">1 2, 3</trace>'), message: /trace "s1" point 1: has 1 value/ },
    { name: 'a value that is no number', text: ink('<trace>1 2, 3 x</trace>'), message: /not a number: "x"/ },
    { name: 'more values than channels', text: ink('<trace>1 2 99</trace>'), message: /more values than its traceFormat has channels/ },
    { name: 'an empty point between commas', text: ink('<trace>1 2, , 3 4</trace>'), message: /point 1: empty point/ },
    { name: 'a contextRef naming nothing', text: ink('<trace contextRef="#no">1 2</trace>'), message: /contextRef names nothing/ },
    {
      name: 'a traceView outside any character naming no trace',
      text: ink('<trace xml:id="a">1 1</trace><traceGroup><traceView traceDataRef="#b"/></traceGroup>'),
      message: /names no trace: "#b"/,
    },
    {
      name: 'trace views that name each other',
      text: ink(`<trace xml:id="a">1 1</trace><traceView xml:id="v" traceDataRef="#w"/><traceView xml:id="w" traceDataRef="#v"/>`),
      message: /nest too deep/,
    },
    {
      name: 'a traceView naming no trace',
      text: ink('<trace xml:id="a">1 1</trace><traceGroup><annotation type="truth">x</annotation><traceView traceDataRef="#zz"/></traceGroup>'),
      message: /names no trace: "#zz"/,
    },
    { name: 'an empty trace', text: ink('<trace xml:id="e"> </trace>'), message: /trace "e": trace has no points/ },
    { name: 'a traceFormat without X', text: ink(`${format(['Y', 'T'])}<trace>1 2</trace>`), message: /no X and Y channels/ },
  ];

  let context;
  let page;
  before(async () => {
    context = await browser.newContext();
    page = await context.newPage();
    await page.goto(baseUrl);
  });
  after(async () => context?.close());

  const read = (text) =>
    page.evaluate(async (t) => {
      const { parseInk } = await import('/ink-formats.js');
      try {
        const { strokes, truth } = parseInk(t, 'case.inkml');
        return { value: { strokes, truth } };
      } catch (error) {
        return { error: `${error.name}: ${error.message}` };
      }
    }, text);

  for (const c of cases) {
    it(`reads ${c.name}`, async () => {
      assert.deepEqual(await read(c.text), { value: c.result });
    });
  }
  for (const c of bad) {
    it(`rejects ${c.name}`, async () => {
      const { error } = await read(c.text);
      assert.match(error ?? '(no error)', /^InkError: case\.inkml: /);
      assert.match(error, c.message);
    });
  }

  it('reads back what it writes', async () => {
    const result = await page.evaluate(async () => {
      const { parseInkml, writeInkml } = await import('/ink-formats.js');
      const { characters, pointsFromStrokes } = await import('/vardelo.js');
      const strokes = [[[10, 10], [20, 20], [30, 30]], [[100, 10], [120, 30]], [[130, 10], [150, 30]]];
      const text = writeInkml(strokes, characters(pointsFromStrokes(strokes), [0, 3]), { sensitivity: 42 });
      return parseInkml(text);
    });
    assert.deepEqual(result, {
      strokes: [[[10, 10], [20, 20], [30, 30]], [[100, 10], [120, 30]], [[130, 10], [150, 30]]],
      truth: [0, 3], strokeChars: [0, 1, 1], labels: ['', ''],
    });
  });

  it('writes characters whose strokes are not consecutive, and names their segmenter', async () => {
    const result = await page.evaluate(async () => {
      const { parseInkml, writeInkml } = await import('/ink-formats.js');
      // The third stroke was added late to the first character.
      const strokes = [[[10, 10], [30, 30]], [[100, 10], [120, 30]], [[12, 5], [14, 7]]];
      const parts = [{ start: 0, strokes: [0, 2] }, { start: 2, strokes: [1] }];
      const text = writeInkml(strokes, parts, { segmenter: 'Vardelo line segmenter', sensitivity: 50 });
      const doc = new DOMParser().parseFromString(text, 'application/xml');
      const groups = [...doc.getElementsByTagName('traceGroup')].map((g) =>
        [...g.getElementsByTagName('traceView')].map((v) => v.getAttribute('traceDataRef')));
      const annotation = doc.querySelector('ink > annotation[type="segmenter"]').textContent;
      return { groups, annotation, truth: parseInkml(text).truth };
    });
    assert.deepEqual(result, { groups: [['#t0', '#t2'], ['#t1']], annotation: 'Vardelo line segmenter', truth: [0, 2] });
  });
});

// tests/fixtures/ink/cases.json: the good and bad files every reader runs.
describe('the shared ink cases, read by the page', () => {
  const folder = resolve(web, '../tests/fixtures/ink');
  const table = JSON.parse(readFileSync(join(folder, 'cases.json'), 'utf8'));
  let context;
  let page;
  before(async () => {
    context = await browser.newContext();
    page = await context.newPage();
    await page.goto(baseUrl);
  });
  after(async () => context?.close());

  for (const c of table.cases.filter((k) => (k.readers ?? ['js']).includes('js'))) {
    it(c.file, async () => {
      const name = c.file.split('/').pop();
      const answer = await page.evaluate(async ({ text, bytes, name }) => {
        const { parseInk } = await import('/ink-formats.js');
        try {
          const { strokes, truth, strokeChars, labels } = parseInk(bytes ? Uint8Array.from(bytes) : text, name);
          return { strokes: strokes.length, points: strokes.reduce((n, s) => n + s.length, 0), truth, strokeChars, labels };
        } catch (error) {
          return { error: `${error.name}: ${error.message}` };
        }
      }, name.endsWith('.zpt') ? { bytes: [...readFileSync(join(folder, c.file))], name } : { text: readFileSync(join(folder, c.file), 'utf8'), name });
      if (c.error) {
        assert.ok(answer.error?.startsWith(`InkError: ${name}: `), answer.error ?? JSON.stringify(answer));
        assert.ok(answer.error.includes(c.error), `${answer.error} lacks ${c.error}`);
        return;
      }
      assert.deepEqual(answer.error, undefined);
      assert.deepEqual({ strokes: answer.strokes, points: answer.points, truth: answer.truth }, { strokes: c.strokes, points: c.points, truth: c.truth });
      assert.deepEqual(answer.strokeChars, c.stroke_chars ?? null);
      if (c.labels) assert.deepEqual(answer.labels, c.labels);
    });
  }
});
