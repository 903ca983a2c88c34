// The page's speed in headless Chromium (a benchmark, not a test): the bytes a first visit and a second one
// take over the wire, the time from the page's load to the question (step by step), frames per second of an
// unpaced silent run (with the SIMD module and with the plain one), the CPU a paced run with sound takes
// (by the browser's process type) at 1280x720 and 1920x1080 in both scale modes, each beside a bare-canvas
// baseline: a page that draws a canvas of the same size the same way (present.js) at every animation frame,
// without the show; and the seeks: a table of seeks from frames in several steps to the start, middle and end
// of every step, silent and with sound, their median and worst time and the page's memory beside the goals.
// Screenshots at the question, mid-show and at the end go to SHOTS_DIR when it is set.
//   node web/tests/bench.mjs [SECONDS_OF_PACED_RUN] [--seeks-only]
// BENCH_PARTS=seeks,wire,load,unpaced,paced,inspector (a comma list) measures only those parts; --seeks-only
// is BENCH_PARTS=seeks. BENCH_ROUNDS=N measures the paced part N times over and prints each one's median. The inspector part: the paced run with sound at 1280x960 with the inspector closed,
// then open, its frames shown, draws and CPU.
import {existsSync, readdirSync, readFileSync, statSync} from 'node:fs';
import path from 'node:path';

import {launch, pageDir, top} from './browser.mjs';
import {serve} from '../serve.mjs';

const seeksOnly = process.argv.includes('--seeks-only');
const pacedSeconds = Number(process.argv.slice(2).find((a) => !a.startsWith('--')) || 20);
const shots = process.env.SHOTS_DIR;
const parts = new Set(seeksOnly ? ['seeks']
  : (process.env.BENCH_PARTS || 'seeks,wire,load,unpaced,paced,inspector').split(','));

// CPU seconds (user + system) of each process below rootPid, by Chromium's process type (browser, renderer,
// gpu-process, utility for the audio service, ...).
function cpuByType(rootPid) {
  const children = new Map();
  const info = new Map();
  for (const pid of readdirSync('/proc').filter((n) => /^[0-9]+$/.test(n)).map(Number)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = /--type=([a-z-]+)/.exec(cmd)?.[1] || (cmd.includes('chrom') ? 'browser' : 'other');
      const sub = /--utility-sub-type=([a-zA-Z.]+)/.exec(cmd)?.[1];
      info.set(pid, {type: sub ? `${type} ${sub.split('.').pop()}` : type,
                     cpu: (Number(fields[11]) + Number(fields[12])) / 100});
      const ppid = Number(fields[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
    } catch {
      // gone
    }
  }
  const by = {};
  const stack = [...(children.get(rootPid) || [])];
  while (stack.length) {
    const pid = stack.pop();
    const i = info.get(pid);
    if (i) by[i.type] = (by[i.type] || 0) + i.cpu;
    stack.push(...(children.get(pid) || []));
  }
  return by;
}

// CPU seconds (user + system) of a process and all of its descendants.
treeCpuSeconds.self = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1e6;
};
function treeCpuSeconds(rootPid) {
  const children = new Map();
  const cpu = new Map();
  for (const pid of readdirSync('/proc').filter((n) => /^[0-9]+$/.test(n)).map(Number)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      cpu.set(pid, (Number(fields[11]) + Number(fields[12])) / 100);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
    } catch {
      // gone
    }
  }
  let total = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

// The files as they go over the wire: each one's smallest precompressed copy, or itself.
const wire = (f) => ['.br', '.gz', ''].map((s) => path.join(pageDir, f + s)).find((p) => existsSync(p));
const files = ['zorvante.exe', 'zorvante-simd.wasm', 'zorvante.wasm', 'zorvante.js', 'page.js', 'present.js',
               'audio-worklet.js', 'index.html', 'page.css', 'service-worker.js'].filter((f) => existsSync(path.join(pageDir, f)));
for (const f of files) {
  const w = wire(f);
  console.log(`size ${f}: ${(statSync(path.join(pageDir, f)).size / 1024).toFixed(1)} KiB, ` +
              `${(statSync(w).size / 1024).toFixed(1)} KiB on the wire (${path.extname(w) === '.br' ? 'brotli' : path.extname(w) === '.gz' ? 'gzip' : 'as it is'})`);
}

// A bare canvas drawn the page's way (present.js, the same box and scale mode) at every animation frame, with
// a picture that changes each time, and no show.
const BASELINE = `<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="page.css">
<script src="present.js"></script></head><body><main id="stage"><canvas id="screen"></canvas></main><script>
  const drawing = window.zorvantePresent;
  const canvas = document.getElementById('screen');
  const presenter = drawing.makePresenter(canvas, new URLSearchParams(location.search).get('scale'));
  const {width, height} = drawing.box(innerWidth, innerHeight);
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  const ratio = devicePixelRatio || 1;
  presenter.layout(Math.round(width * ratio), Math.round(height * ratio));
  const pixels = new Uint8Array(drawing.WIDTH * drawing.HEIGHT);
  const dac = new Uint8Array(768).map((_, i) => (i * 7) % 64);
  window.baseline = {frames: 0, kind: presenter.kind};
  const frame = () => {
    const n = ++window.baseline.frames;
    for (let i = 0; i < pixels.length; ++i) pixels[i] = (i + n) & 255;
    presenter.present(pixels, dac);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
</script></body></html>`;

const browser = await launch();
// The browser runs as this process's child: its CPU is the tree's less this process's own.
const browserCpu = () => treeCpuSeconds(process.pid) - treeCpuSeconds.self();
// Seeks, paused (the time from the ask to the frame drawn, the show's loop holding there), from frames in five
// steps to the first, middle and last frame of every step; the memory after them: the module's (it only
// grows) and the JavaScript heap's.
const SEEK_GOAL_MS = 250;
const MEMORY_GOAL_MB = 48;
async function seekTable(url, sound) {
  const page = await browser.newPage({viewport: {width: 1280, height: 720}});
  await page.goto(`${url}?sound=${sound ? 'auto' : 'silent'}`);
  if (sound) {
    await page.waitForFunction(() => window.zorvante.state === 'sound-gate', null, {polling: 20});
    await page.mouse.click(20, 20);
  }
  await page.waitForFunction(() => window.zorvante.view && window.zorvante.view.controls && window.zorvante.timeline,
                             null, {polling: 20, timeout: 60_000});
  const surveyMs = await page.evaluate(() => window.zorvante.load.controls - window.zorvante.load.survey);
  await page.waitForFunction(() => window.zorvante.framesShown > 100, null, {polling: 20});
  await page.keyboard.press('p');
  await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {polling: 10});
  const {steps, length} = await page.evaluate(() => window.zorvante.timeline);
  const own = steps.filter((s, i) => i + 1 === steps.length || steps[i + 1].first > s.first);
  const last = (i) => (i + 1 < own.length ? own[i + 1].first : length) - 1;
  const targets = own.flatMap((s, i) => [s.first, Math.floor((s.first + last(i)) / 2), last(i)]);
  const froms = [2, 5, 7, 9, 12].map((n) => own.find((s) => s.step >= n)).map((s) => s.first + 60);
  const times = [];
  let worst = {ms: 0};
  for (const from of froms) {
    for (const to of targets) {
      await page.evaluate((f) => window.zorvante.seekTo(f), from);
      const ms = await page.evaluate((f) => window.zorvante.seekTo(f), to);
      times.push(ms);
      if (ms > worst.ms) worst = {ms, from, to};
    }
  }
  times.sort((a, b) => a - b);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const {metrics} = await cdp.send('Performance.getMetrics');
  const jsHeap = metrics.find((m) => m.name === 'JSHeapUsedSize').value;
  const wasm = await page.evaluate(() => window.zorvante.wasmBytes());
  await page.close();
  return {surveyMs, count: times.length, median: times[times.length >> 1], worst, wasm, jsHeap};
}

function printSeeks(rows) {
  const mb = (b) => (b / (1 << 20)).toFixed(1);
  console.log(`seeks, paused, from frames in 5 steps to the first, middle and last frame of every step ` +
              `(goals: at most ${SEEK_GOAL_MS} ms a seek, at most ${MEMORY_GOAL_MB} MB):`);
  console.log('  mode    survey  seeks  median     worst (from -> to)          wasm     JS heap  total');
  for (const [mode, r] of rows) {
    const total = (r.wasm + r.jsHeap) / (1 << 20);
    console.log(`  ${mode.padEnd(6)}  ${r.surveyMs.toFixed(0).padStart(4)} ms  ${String(r.count).padStart(4)}  ` +
                `${r.median.toFixed(1).padStart(6)} ms  ${r.worst.ms.toFixed(1).padStart(6)} ms ` +
                `(${r.worst.from} -> ${r.worst.to})`.padEnd(17) +
                `  ${mb(r.wasm).padStart(5)} MB  ${mb(r.jsHeap).padStart(5)} MB  ${total.toFixed(1)} MB ` +
                `${r.worst.ms <= SEEK_GOAL_MS && total <= MEMORY_GOAL_MB ? 'within the goals' : 'OVER A GOAL'}`);
  }
}


// CPU over `seconds` of what the page is doing: the whole browser and by process type, per wall second.
async function measureCpu(page, seconds) {
  const types0 = cpuByType(process.pid);
  const cpu0 = browserCpu();
  const t0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const cpu1 = browserCpu();
  const types1 = cpuByType(process.pid);
  const wall = (performance.now() - t0) / 1000;
  const byType = Object.keys(types1).map((t) => [t, (types1[t] - (types0[t] || 0)) / wall * 100])
    .filter(([, p]) => p >= 0.5).sort((a, b) => b[1] - a[1]).map(([t, p]) => `${t} ${p.toFixed(1)}%`).join(', ');
  return {percent: (cpu1 - cpu0) / wall * 100, byType, wall};
}

// The page's server, counting the bytes it sends (headers and bodies) from `since()` on.
const {server, url} = await serve(pageDir, 0);
const sockets = new Set();
let closedBytes = 0;
server.on('connection', (socket) => {
  sockets.add(socket);
  socket.on('close', () => {
    closedBytes += socket.bytesWritten;
    sockets.delete(socket);
  });
});
const sentBytes = () => closedBytes + [...sockets].reduce((n, s) => n + s.bytesWritten, 0);
const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;

try {
  if (parts.has('seeks'))
    printSeeks([['silent', await seekTable(url, false)], ['sound', await seekTable(url, true)]]);

  // A first visit to the question, its service worker's copy of the build made, then a second visit.
  if (parts.has('wire')) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const before = sentBytes();
    await page.goto(url);
    await page.waitForFunction(() => window.zorvante.state === 'question', null, {polling: 20});
    const atQuestion = sentBytes() - before;
    const fromPage = await page.evaluate(() => [...performance.getEntriesByType('navigation'),
      ...performance.getEntriesByType('resource')].reduce((n, r) => n + (r.transferSize || 0), 0));
    // (waitForFunction would take the check's promise for a truthy value.)
    while (existsSync(path.join(pageDir, 'service-worker.js')) && !(await page.evaluate(async () => {
      const names = (await caches.keys()).filter((n) => n.startsWith('zorvante-'));
      return navigator.serviceWorker.controller && names.length === 1 &&
        (await (await caches.open(names[0])).keys()).length > 8;
    }))) await page.waitForTimeout(100);
    await page.waitForTimeout(500);
    const first = sentBytes() - before;
    const again = sentBytes();
    await page.reload();
    await page.waitForFunction(() => window.zorvante.state === 'question', null, {polling: 20});
    console.log(`first visit: ${kib(atQuestion)} over the wire to the question (the page's resource timing ` +
                `says ${kib(fromPage)}), ${kib(first)} once the service worker has kept the build; ` +
                `second visit: ${kib(sentBytes() - again)}`);
    await context.close();
  }

  // Load to the question, five times.
  const times = [];
  for (let i = 0; i < (parts.has('load') ? 5 : 0); ++i) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.zorvante.state === 'question', null, {polling: 10});
    times.push(await page.evaluate(() => window.zorvante.questionMs));
    const steps = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const res = Object.fromEntries(performance.getEntriesByType('resource')
        .map((r) => [r.name.split('/').pop(), `${r.startTime.toFixed(0)}-${r.responseEnd.toFixed(0)}`]));
      const l = window.zorvante.load;
      return `html ${nav.responseEnd.toFixed(0)}, parsed ${nav.domInteractive.toFixed(0)}, page.js runs ` +
             `${l.script.toFixed(0)}, module ${l.module.toFixed(0)}, data ${l.data.toFixed(0)}, checked ` +
             `${l.checked.toFixed(0)}, question ${window.zorvante.questionMs.toFixed(0)} ms; fetched ` +
             Object.entries(res).map(([k, v]) => `${k} ${v}`).join(', ');
    });
    console.log(`  load ${i + 1}: ${steps}`);
    if (i === 0 && shots) await page.screenshot({path: path.join(shots, 'question.png')});
    await page.close();
  }
  if (times.length) console.log(`page load to the question: ${times.map((t) => t.toFixed(0)).join(', ')} ms`);

  // Unpaced and silent, to the end: the module this browser gets (SIMD), and the plain one for a browser
  // without SIMD (index.html's test made to fail).
  for (const variant of parts.has('unpaced') ? ['simd', 'plain'] : []) {
    const rates = [];
    let file;
    let frames;
    for (let run = 0; run < 5; ++run) {
      const context = await browser.newContext();
      if (variant === 'plain') await context.addInitScript(() => { WebAssembly.validate = () => false; });
      const page = await context.newPage();
      await page.goto(`${url}?sound=silent&speed=max`);
      await page.waitForFunction(() => window.zorvante.state === 'ended', null, {timeout: 300_000});
      const s = await page.evaluate(() => window.zorvante);
      frames = s.framesShown;
      rates.push(s.framesShown / ((s.endMs - s.showStartMs) / 1000));
      file = await page.evaluate(() => window.zorvanteEarly.wasmFile);
      await context.close();
    }
    rates.sort((a, b) => a - b);
    console.log(`unpaced (${file}): ${frames} frames, median of 5 runs ${rates[2].toFixed(0)} frames/s ` +
                `(${rates.map((r) => r.toFixed(0)).join(', ')})`);
  }

  // Paced with sound: the CPU of the whole browser over a stretch of the show, for each window and way of
  // scaling, and the bare canvas beside it; BENCH_ROUNDS times over (a software-compositing browser's CPU moves
  // by a few points from one run to the next), then the median of each.
  const rounds = Math.max(1, Number(process.env.BENCH_ROUNDS || 1));
  const pacedResults = new Map();  // label: {page: [%], baseline: [%]}
  const sizes = [];
  for (let round = 0; round < (parts.has('paced') ? rounds : 0); ++round) sizes.push([1280, 720], [1920, 1080]);
  for (const [width, height] of sizes) {
    for (const scale of ['sharp', 'nearest']) {
      const page = await browser.newPage({viewport: {width, height}});
      await page.goto(`${url}?sound=auto&scale=${scale}`);
      // The first page of a fresh browser may be let start its sound without a click.
      await page.waitForFunction(() => ['sound-gate', 'show'].includes(window.zorvante.state), null, {polling: 20});
      await page.mouse.click(20, 20);
      await page.waitForFunction(() => window.zorvante.framesShown > 140, null, {polling: 50});
      const s0 = await page.evaluate(() => ({...window.zorvante}));
      const cpu = await measureCpu(page, pacedSeconds);
      const s = await page.evaluate(() => window.zorvante);
      const label = `${width}x${height} scale=${scale}`;
      console.log(`paced with sound, ${label} (${s.presenter}): ` +
                  `${((s.framesShown - s0.framesShown) / cpu.wall).toFixed(1)} frames/s shown, ` +
                  `${((s.framesPresented - s0.framesPresented) / cpu.wall).toFixed(1)} presented/s, browser CPU ` +
                  `${cpu.percent.toFixed(1)}% of one core, underruns ${s.audio.underruns}, ring depth now ` +
                  `${s.audio.depthMs.toFixed(1)} ms`);
      console.log(`  by process: ${cpu.byType}`);
      if (!pacedResults.has(label)) pacedResults.set(label, {page: [], baseline: []});
      pacedResults.get(label).page.push(cpu.percent);
      if (shots && scale === 'sharp' && width === 1280) await page.screenshot({path: path.join(shots, 'mid-show.png')});
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.zorvante.state === 'ended', null, {timeout: 30_000});
      if (shots && scale === 'sharp' && width === 1280) await page.screenshot({path: path.join(shots, 'end.png')});
      await page.close();

      const bare = await browser.newPage({viewport: {width, height}});
      await bare.route(`${url}bench-baseline.html*`, (route) => route.fulfill({contentType: 'text/html', body: BASELINE}));
      // A page built before present.js: the baseline draws the way the source draws now.
      if (!existsSync(path.join(pageDir, 'present.js')))
        await bare.route(`${url}present.js`, (route) => route.fulfill({path: path.join(top, 'web', 'present.js')}));
      await bare.goto(`${url}bench-baseline.html?scale=${scale}`);
      await bare.waitForFunction(() => window.baseline?.frames > 30, null, {polling: 50});
      const f0 = await bare.evaluate(() => window.baseline.frames);
      const base = await measureCpu(bare, Math.min(pacedSeconds, 10));
      const b = await bare.evaluate(() => window.baseline);
      console.log(`  baseline, ${label} (${b.kind}): a bare canvas at ${((b.frames - f0) / base.wall).toFixed(1)} ` +
                  `frames/s: browser CPU ${base.percent.toFixed(1)}% of one core (${base.byType})`);
      pacedResults.get(label).baseline.push(base.percent);
      await bare.close();
    }
  }
  if (rounds > 1) {
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    for (const [label, r] of pacedResults)
      console.log(`paced with sound, ${label}, median of ${rounds}: browser CPU ${median(r.page).toFixed(1)}% ` +
                  `(${Math.min(...r.page).toFixed(1)}-${Math.max(...r.page).toFixed(1)}), baseline ` +
                  `${median(r.baseline).toFixed(1)}% (${Math.min(...r.baseline).toFixed(1)}-` +
                  `${Math.max(...r.baseline).toFixed(1)})`);
  }

  // The inspector: the same paced run with sound, closed and then open.
  if (parts.has('inspector')) {
    const page = await browser.newPage({viewport: {width: 1280, height: 960}});
    await page.goto(`${url}?sound=auto&start-at=f1000`);
    await page.waitForFunction(() => ['sound-gate', 'show'].includes(window.zorvante.state), null, {polling: 20});
    await page.mouse.click(20, 20);
    await page.waitForFunction(() => window.zorvante.view.controls && window.zorvante.framesShown > 1140, null,
                               {polling: 50, timeout: 60_000});
    for (const open of [false, true]) {
      if (open) {
        await page.keyboard.press('i');
        await page.waitForFunction(() => window.zorvante.inspector.draws > 10, null, {polling: 50});
      }
      const s0 = await page.evaluate(() => ({...window.zorvante, inspector: {...window.zorvante.inspector},
                                             audio: {...window.zorvante.audio}}));
      const cpu = await measureCpu(page, Math.min(pacedSeconds, 15));
      const s = await page.evaluate(() => window.zorvante);
      console.log(`paced with sound, 1280x960, inspector ${open ? 'open' : 'closed'}: ` +
                  `${((s.framesShown - s0.framesShown) / cpu.wall).toFixed(1)} frames/s shown, ` +
                  `${((s.inspector.draws - s0.inspector.draws) / cpu.wall).toFixed(1)} inspector draws/s ` +
                  `(the latest ${s.inspector.drawMs.toFixed(1)} ms), browser CPU ${cpu.percent.toFixed(1)}% of one ` +
                  `core, underruns ${s.audio.underruns - s0.audio.underruns}`);
      console.log(`  by process: ${cpu.byType}`);
    }
    await page.close();
  }
} finally {
  for (const s of sockets) s.destroy();
  await new Promise((resolve) => server.close(resolve));
}
await browser.close();
