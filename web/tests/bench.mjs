// The page's speed in headless Chromium (a benchmark, not a test): frames per second of an unpaced silent
// run, the CPU a paced run with sound takes (by the browser's process type), the time from the page's load to
// the question (step by step), the sizes of what the browser downloads, and the seeks: a table of seeks from
// frames in several steps to the start, middle and end of every step, silent and with sound, their median and
// worst time and the page's memory beside the goals. Screenshots at the question, mid-show and at the end go
// to SHOTS_DIR when it is set.
//   node web/tests/bench.mjs [SECONDS_OF_PACED_RUN] [--seeks-only]
import {readdirSync, readFileSync, statSync} from 'node:fs';
import path from 'node:path';

import {launch, pageDir, withServer} from './browser.mjs';

const seeksOnly = process.argv.includes('--seeks-only');
const pacedSeconds = Number(process.argv.slice(2).find((a) => !a.startsWith('--')) || 20);
const shots = process.env.SHOTS_DIR;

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

const sizes = ['zorvante.wasm', 'zorvante.js', 'page.js', 'audio-worklet.js', 'index.html', 'page.css']
  .map((f) => [f, statSync(path.join(pageDir, f)).size]);
for (const [f, n] of sizes) console.log(`size ${f}: ${(n / 1024).toFixed(1)} KiB`);
console.log(`size wasm + script: ${((sizes[0][1] + sizes[1][1]) / 1024).toFixed(1)} KiB`);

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

await withServer(async (url) => {
  printSeeks([['silent', await seekTable(url, false)], ['sound', await seekTable(url, true)]]);
  if (seeksOnly) return;

  // Load to the question, five times.
  const times = [];
  for (let i = 0; i < 5; ++i) {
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
  console.log(`page load to the question: ${times.map((t) => t.toFixed(0)).join(', ')} ms`);

  // Unpaced and silent, to the end.
  {
    const page = await browser.newPage();
    await page.goto(`${url}?sound=silent&speed=max`);
    await page.waitForFunction(() => window.zorvante.state === 'ended', null, {timeout: 300_000});
    const s = await page.evaluate(() => window.zorvante);
    const seconds = (s.endMs - s.showStartMs) / 1000;
    console.log(`unpaced: ${s.framesShown} frames in ${seconds.toFixed(2)} s = ${(s.framesShown / seconds).toFixed(0)} frames/s`);
    await page.close();
  }

  // Paced with sound: the CPU of the whole browser over a stretch of the show, for each way of scaling.
  for (const scale of ['sharp', 'nearest']) {
    const page = await browser.newPage({viewport: {width: 1280, height: 720}});
    await page.goto(`${url}?sound=auto&scale=${scale}`);
    await page.waitForFunction(() => window.zorvante.state === 'sound-gate', null, {polling: 20});
    await page.mouse.click(20, 20);
    await page.waitForFunction(() => window.zorvante.framesShown > 140, null, {polling: 50});
    const types0 = cpuByType(process.pid);
    const cpu0 = browserCpu();
    const t0 = performance.now();
    const s0 = await page.evaluate(() => ({...window.zorvante}));
    await page.waitForTimeout(pacedSeconds * 1000);
    const cpu1 = browserCpu();
    const types1 = cpuByType(process.pid);
    const wall = (performance.now() - t0) / 1000;
    const s = await page.evaluate(() => window.zorvante);
    console.log(`paced with sound, scale=${scale}: ${((s.framesShown - s0.framesShown) / wall).toFixed(1)} frames/s ` +
                `shown, ${((s.framesPresented - s0.framesPresented) / wall).toFixed(1)} presented/s, browser CPU ` +
                `${((cpu1 - cpu0) / wall * 100).toFixed(1)}% of one core, underruns ${s.audio.underruns}, ` +
                `ring depth now ${s.audio.depthMs.toFixed(1)} ms`);
    console.log(`  by process: ${Object.keys(types1).map((t) => [t, (types1[t] - (types0[t] || 0)) / wall * 100])
      .filter(([, p]) => p >= 0.5).sort((a, b) => b[1] - a[1]).map(([t, p]) => `${t} ${p.toFixed(1)}%`).join(', ')}`);
    if (shots && scale === 'sharp') await page.screenshot({path: path.join(shots, 'mid-show.png')});
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.zorvante.state === 'ended', null, {timeout: 30_000});
    if (shots && scale === 'sharp') await page.screenshot({path: path.join(shots, 'end.png')});
    await page.close();
  }
});
await browser.close();
