#!/usr/bin/env node
// Renders the pages in pages/ with headless Chromium, scrolls them with real wheel events and
// saves the frames together with what the page reports about itself: the exact scroll offset of
// every frame, which rows and columns do not scroll, and what covers the content at that moment.
//
//   node tools/real-frames/capture.mjs [case...]
//
// Talks to Chromium over --remote-debugging-pipe, so it needs nothing but Node and Debian's
// chromium package. optipng, when installed, recompresses the frames losslessly.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const pagesDir = path.join(here, 'pages');
const outRoot = path.resolve(here, '../../tests/fixtures/real_frames');
const chromium = '/usr/bin/chromium';

// Sizes are CSS px; steps are wheel deltas in CSS px, used in turn. A step stays below the height
// of the scrolling area minus ~60 px so consecutive frames overlap. At 1.25x every step is a
// multiple of 4 CSS px and at 1.5x a multiple of 2, so each offset is a whole device pixel.
const cases = [
  { name: 'docs-1280x720', page: 'docs.html', query: '?scrollbar', width: 1280, height: 720, scale: 1,
    steps: [560, 580, 520, 570], frames: 5 },
  { name: 'docs-1200x900-s150', page: 'docs.html', width: 800, height: 600, scale: 1.5,
    steps: [460, 420, 480, 440], frames: 5 },
  { name: 'chat-1280x875-s125', page: 'chat.html', width: 1024, height: 700, scale: 1.25,
    steps: [500, 480, 512, 460, 496], frames: 6 },
  { name: 'sticky-table-1366x768', page: 'sticky-table.html', width: 1366, height: 768, scale: 1,
    steps: [600, 640, 560, 620], frames: 5 },
  { name: 'panel-1024x768', page: 'panel.html', width: 1024, height: 768, scale: 1,
    steps: [500, 520, 480, 510, 500], frames: 6 },
  { name: 'gaps-1280x800', page: 'gaps.html', width: 1280, height: 800, scale: 1,
    steps: [700], frames: 8 },
  { name: 'pictures-1600x900', page: 'pictures.html', width: 1600, height: 900, scale: 1,
    steps: [700, 750, 640, 720, 680], frames: 6 },
  { name: 'sidebar-1440x900', page: 'sidebar.html', query: '?scrollbar', width: 1440, height: 900, scale: 1,
    steps: [720, 650, 750, 600], frames: 5 },
  { name: 'wide-text-1920x1080', page: 'wide-text.html', width: 1920, height: 1080, scale: 1,
    steps: [650, 700, 750, 680], frames: 5 },
  { name: 'periodic-1280x720', page: 'periodic.html', width: 1280, height: 720, scale: 1,
    steps: [600, 625, 575, 650, 610], frames: 6 },
  { name: 'periodic-800x600-s125', page: 'periodic.html', width: 640, height: 480, scale: 1.25,
    steps: [400, 360, 420, 380], frames: 5 },
];

const log = (...a) => console.log(...a);

// Chromium's DevTools protocol over the pipe: commands go to fd 3, replies and events come from
// fd 4, each message one JSON text ended by a NUL byte.
class Browser {
  static async launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'real-frames-'));
    const child = spawn(chromium, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-smooth-scrolling', '--log-level=3', `--user-data-dir=${profile}`,
      '--remote-debugging-pipe', 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'inherit', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    // The browser answers only once it is up; this also proves the pipe works.
    await browser.send('Browser.getVersion', {}, undefined, 30000);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.exited = new Promise(resolve => child.once('exit', resolve));
    let buffered = Buffer.alloc(0);
    child.stdio[4].on('data', chunk => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end; (end = buffered.indexOf(0)) >= 0;) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    child.once('exit', (code, signal) => {
      for (const { reject } of this.pending.values()) reject(new Error(`chromium exited (${code ?? signal})`));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      clearTimeout(waiter.timer);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
    } else if (message.method === 'Inspector.targetCrashed') {
      for (const { reject } of this.pending.values()) reject(new Error('the page crashed'));
      this.pending.clear();
    }
  }

  send(method, params = {}, sessionId = undefined, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.pending.set(id, { resolve, reject, timer, method });
      this.child.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    });
  }

  async close() {
    try {
      await this.send('Browser.close', {}, undefined, 5000);
    } catch { /* it may close the pipe before it answers */ }
    const exited = await Promise.race([this.exited.then(() => true),
      new Promise(resolve => setTimeout(resolve, 10000, false))]);
    if (!exited) {
      this.child.kill('SIGKILL');
      await this.exited;
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// Runs in the page. Everything in CSS px of the viewport; the caller turns it into device pixels.
// Roles come from data-role attributes on the pages: "scroller" (an element that scrolls instead of
// the page), "top-bar" / "bottom-bar" (fixed bars bounding the scrolling rows), "side-bar" (a fixed
// column at the left), "floating" (a fixed element over the scrolling area), "sticky" (stuck while
// displaced from the zero-height element named by its data-sentinel), "anchor" (a zero-height element
// at the start of the scrolling content, to see that the content moved by exactly the scroll offset).
function measurePage() {
  const all = role => [...document.querySelectorAll(`[data-role~="${role}"]`)];
  const scroller = all('scroller')[0] ?? null;
  const viewWidth = window.innerWidth;
  const viewHeight = window.innerHeight;
  let area;
  let position;
  const moving = [];
  if (scroller) {
    const r = scroller.getBoundingClientRect();
    const cs = getComputedStyle(scroller);
    const left = r.left + parseFloat(cs.borderLeftWidth);
    const right = r.right - parseFloat(cs.borderRightWidth);
    const top = r.top + parseFloat(cs.borderTopWidth);
    const bottom = r.bottom - parseFloat(cs.borderBottomWidth);
    if (!Number.isInteger(right - left)) throw new Error('the scroller is not a whole number of CSS px wide');
    const bar = right - left - scroller.clientWidth;
    area = { left, right: right - bar, top, bottom };
    if (bar > 0) moving.push([right - bar, right]);
    position = scroller.scrollTop;
  } else {
    const root = document.documentElement;
    area = { left: 0, right: root.clientWidth, top: 0, bottom: root.clientHeight };
    if (root.clientWidth < viewWidth) moving.push([root.clientWidth, viewWidth]);
    position = window.scrollY;
  }
  for (const el of all('top-bar')) area.top = Math.max(area.top, el.getBoundingClientRect().bottom);
  for (const el of all('bottom-bar')) area.bottom = Math.min(area.bottom, el.getBoundingClientRect().top);
  for (const el of all('side-bar')) area.left = Math.max(area.left, el.getBoundingClientRect().right);

  const covered = [];
  const cover = r => {
    const y0 = Math.max(r.top, area.top);
    const y1 = Math.min(r.bottom, area.bottom);
    if (y1 > y0 && r.right > area.left && r.left < area.right) covered.push([y0, y1]);
  };
  for (const el of all('floating')) cover(el.getBoundingClientRect());
  for (const el of all('sticky')) {
    const sentinel = document.querySelector(el.dataset.sentinel);
    const r = el.getBoundingClientRect();
    if (r.top - sentinel.getBoundingClientRect().top > 1e-6) cover(r);
  }
  covered.sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const c of covered) {
    if (merged.length && c[0] <= merged[merged.length - 1][1]) {
      merged[merged.length - 1][1] = Math.max(merged[merged.length - 1][1], c[1]);
    } else {
      merged.push([...c]);
    }
  }

  // Columns that are neither scrolling content nor a scrollbar show something that stays put.
  const fixed = [];
  const taken = [[area.left, area.right], ...moving].sort((a, b) => a[0] - b[0]);
  let x = 0;
  for (const [x0, x1] of taken) {
    if (x0 > x) fixed.push([x, x0]);
    x = Math.max(x, x1);
  }
  if (x < viewWidth) fixed.push([x, viewWidth]);

  const anchor = all('anchor')[0];
  return {
    viewWidth, viewHeight, position, area, covered: merged, fixed, moving,
    anchor: anchor ? anchor.getBoundingClientRect().top : null,
  };
}

class CaseError extends Error {}

const pngSize = png => [png.readUInt32BE(16), png.readUInt32BE(20)];

async function captureCase(browser, spec) {
  const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => browser.send(method, params, sessionId);
  const evaluate = async expression => {
    const r = await page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      throw new Error(`in the page: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    }
    return r.result.value;
  };
  const afterFrames = n => evaluate(`new Promise(done => { let n = ${n};
    const tick = () => --n > 0 ? requestAnimationFrame(tick) : done(true); requestAnimationFrame(tick); })`);
  const poll = async (what, probe, timeoutMs = 10000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await probe();
      if (value !== undefined) return value;
      if (Date.now() > deadline) throw new CaseError(`${what}: not within ${timeoutMs} ms`);
    }
  };
  const device = (v, what) => {
    const d = v * spec.scale;
    const r = Math.round(d);
    if (Math.abs(d - r) > 1e-6) {
      throw new CaseError(`${what} is ${v} CSS px = ${d} device px, not a whole device pixel`);
    }
    return r;
  };
  const measure = () => evaluate(`(${measurePage.toString()})()`);
  const screenshot = async () =>
    Buffer.from((await page('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false })).data, 'base64');

  // Two captures of one position must agree byte for byte; a difference means something was
  // still being drawn, so give it another frame.
  const stableCapture = async () => {
    for (let attempt = 0; attempt < 20; attempt++) {
      const before = await measure();
      const a = await screenshot();
      const b = await screenshot();
      const after = await measure();
      if (a.equals(b) && before.position === after.position) return { png: a, layout: after };
      await afterFrames(1);
    }
    throw new CaseError('two captures of the same position never agreed');
  };

  // Two equal positions read an animation frame apart mean the scroll has landed. If it does not
  // move at all (the end of the page), wait a few more frames before believing that.
  const settle = async before => {
    let last;
    let unchanged = 0;
    return poll('the scroll position to settle', async () => {
      const p = await evaluate(`new Promise(done => requestAnimationFrame(() => done((${measurePage.toString()})().position)))`);
      const same = p === last;
      last = p;
      if (!same) return undefined;
      if (p !== before) return p;
      return ++unchanged >= 10 ? p : undefined;
    });
  };

  try {
    await page('Emulation.setDeviceMetricsOverride', {
      width: spec.width, height: spec.height, deviceScaleFactor: spec.scale, mobile: false,
    });
    const url = pathToFileURL(path.join(pagesDir, spec.page)).href + (spec.query ?? '');
    const nav = await page('Page.navigate', { url });
    if (nav.errorText) throw new CaseError(`cannot open ${url}: ${nav.errorText}`);
    // Until the new document is in, the old one may answer or vanish mid-question: ask again.
    await poll('the page to load', async () => {
      const loaded = await evaluate(`new Promise(done => requestAnimationFrame(() =>
        done(location.href === ${JSON.stringify(url)} && document.readyState === 'complete')))`).catch(() => false);
      return loaded || undefined;
    });
    await evaluate('document.fonts.ready.then(() => true)');
    await afterFrames(2);

    const first = await stableCapture();
    const [w, h] = pngSize(first.png);
    const width = device(first.layout.viewWidth, 'the viewport width');
    const height = device(first.layout.viewHeight, 'the viewport height');
    if (w !== width || h !== height) throw new CaseError(`a capture is ${w} x ${h}, the viewport ${width} x ${height}`);
    if (first.layout.position !== 0) throw new CaseError(`the page starts scrolled to ${first.layout.position}`);

    const { area } = first.layout;
    const wheelAt = { x: (area.left + area.right) / 2, y: (area.top + area.bottom) / 2 };
    const frames = [first];
    while (frames.length < spec.frames) {
      const step = spec.steps[(frames.length - 1) % spec.steps.length];
      const before = frames[frames.length - 1].layout.position;
      await page('Input.dispatchMouseEvent', { type: 'mouseWheel', ...wheelAt, deltaX: 0, deltaY: step });
      const position = await settle(before);
      if (position === before) {
        log(`  ${spec.name}: the end of the content after ${frames.length} frames`);
        break;
      }
      const frame = await stableCapture();
      if (frame.layout.position !== position) throw new CaseError('the position moved after it had settled');
      frames.push(frame);
    }

    // The static parts must not move between frames, and the content must move exactly by the
    // reported scroll offset.
    const key = l => JSON.stringify([l.area, l.fixed, l.moving, l.viewWidth, l.viewHeight]);
    const origin = first.layout.anchor;
    for (const f of frames) {
      if (key(f.layout) !== key(first.layout)) throw new CaseError('the static layout changed while scrolling');
      if (origin !== null && Math.abs((origin - f.layout.anchor) - f.layout.position) > 1e-6) {
        throw new CaseError(`the content moved by ${origin - f.layout.anchor}, the page reports ${f.layout.position}`);
      }
    }
    const span = ([a, b], what) => [device(a, what), device(b, what)];
    const truth = {
      page: spec.page, cssWidth: spec.width, cssHeight: spec.height, scale: spec.scale,
      width, height,
      scrollTop: device(area.top, 'the top of the scrolling area'),
      scrollBottom: device(area.bottom, 'the bottom of the scrolling area'),
      frames: frames.map((f, k) => ({
        file: `frame-${String(k).padStart(2, '0')}.png`,
        offset: device(f.layout.position, `the scroll offset of frame ${k}`),
        covered: f.layout.covered.map(c => span(c, `a covered row range of frame ${k}`)),
      })),
      fixedColumns: first.layout.fixed.map(c => span(c, 'a fixed column range')),
      movingColumns: first.layout.moving.map(c => span(c, 'a scrollbar column range')),
    };
    return { truth, pngs: frames.map(f => f.png) };
  } finally {
    await browser.send('Target.closeTarget', { targetId }).catch(() => {});
  }
}

// One frame a line keeps the file readable and its diffs small.
function formatTruth(t) {
  const j = JSON.stringify;
  const lines = Object.entries(t).map(([k, v]) => {
    if (k !== 'frames') return `  ${j(k)}: ${j(v)}`;
    return `  "frames": [\n${v.map(f => `    ${j(f)}`).join(',\n')}\n  ]`;
  });
  return `{\n${lines.join(',\n')}\n}\n`;
}

function writeCase(name, { truth, pngs }) {
  const dir = path.join(outRoot, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const optipng = spawnSync('optipng', ['-v'], { stdio: 'ignore' }).status === 0;
  pngs.forEach((png, k) => {
    const file = path.join(dir, truth.frames[k].file);
    fs.writeFileSync(file, png);
    if (optipng) {
      const r = spawnSync('optipng', ['-quiet', '-o2', '-strip', 'all', file], { stdio: 'inherit' });
      if (r.status !== 0) throw new Error(`optipng failed on ${file}`);
    }
  });
  fs.writeFileSync(path.join(dir, 'truth.json'), formatTruth(truth));
}

async function main() {
  const wanted = process.argv.slice(2);
  const unknown = wanted.filter(n => !cases.some(c => c.name === n));
  if (unknown.length) {
    console.error(`unknown case(s): ${unknown.join(', ')}\nknown: ${cases.map(c => c.name).join(', ')}`);
    process.exit(2);
  }
  const selected = wanted.length ? cases.filter(c => wanted.includes(c.name)) : cases;
  if (!fs.existsSync(chromium)) {
    console.error(`${chromium} is missing: install Debian's chromium package`);
    process.exit(2);
  }
  const browser = await Browser.launch();
  const failed = [];
  try {
    for (const spec of selected) {
      try {
        const result = await captureCase(browser, spec);
        writeCase(spec.name, result);
        const t = result.truth;
        log(`${spec.name}: ${t.width}x${t.height} @${t.scale}, rows [${t.scrollTop}, ${t.scrollBottom}), ` +
          `offsets ${t.frames.map(f => f.offset).join(' ')}` +
          (t.frames.some(f => f.covered.length) ? `, covered ${t.frames.map(f => JSON.stringify(f.covered)).join(' ')}` : ''));
      } catch (e) {
        if (!(e instanceof CaseError)) throw e;
        console.error(`${spec.name}: FAILED: ${e.message}`);
        failed.push(spec.name);
      }
    }
  } finally {
    await browser.close();
  }
  if (failed.length) {
    console.error(`failed: ${failed.join(', ')}`);
    process.exit(1);
  }
}

await main();
