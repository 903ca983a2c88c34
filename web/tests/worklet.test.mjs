// The sound output's processor (audio-worklet.js) on its own, in Node with a stand-in for the audio thread's
// globals: a pause fades out over 5 ms and then takes no frames from the ring, a resume fades in again, and a
// new stream (a seek) fades the old one out and the new one in, so neither end clicks.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {describe, test} from 'node:test';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = readFileSync(path.join(here, '..', 'audio-worklet.js'), 'utf8');
const RATE = 48_000;
const FADE = 240;  // 5 ms at RATE
const QUANTUM = 128;

// A processor as the audio thread makes it, with a port the test talks through.
function makeOutput(prefillFrames = 0) {
  let Processor = null;
  class AudioWorkletProcessor {
    constructor() {
      this.port = {sent: [], onmessage: null, postMessage(m) { this.sent.push(m); }};
    }
  }
  vm.runInNewContext(source, {
    sampleRate: RATE, currentTime: 0, AudioWorkletProcessor,
    registerProcessor: (name, c) => { Processor = c; },
  });
  const node = new Processor({processorOptions: {prefillFrames}});
  const send = (message) => node.port.onmessage({data: message});
  // `frames` frames of `level` in both channels.
  const feed = (frames, level) => send({samples: new Float32Array(2 * frames).fill(level)});
  // The left channel of `quanta` render quanta.
  const render = (quanta) => {
    const out = [];
    for (let q = 0; q < quanta; ++q) {
      const left = new Float32Array(QUANTUM);
      const right = new Float32Array(QUANTUM);
      node.process([], [[left, right]]);
      out.push(...left);
    }
    return out;
  };
  return {node, send, feed, render};
}

// Whether `values` go from near `from` to `to` monotonically within `within` frames, and stay at `to`.
function fades(values, from, to, within) {
  const reached = values.findIndex((v) => Math.abs(v - to) < 1e-6);
  if (reached < 0 || reached > within) return false;
  for (let i = 1; i <= reached; ++i)
    if ((to < from && values[i] > values[i - 1] + 1e-7) || (to > from && values[i] < values[i - 1] - 1e-7)) return false;
  return values.slice(reached).every((v) => Math.abs(v - to) < 1e-6) && Math.abs(values[0] - from) < from / 10 + 0.01;
}

describe('the sound output', () => {
  test('a pause fades out within 5 ms and then holds the ring; a resume fades in and plays on from there', () => {
    const out = makeOutput();
    out.feed(48_000, 0.5);
    assert.ok(out.render(4).every((v) => v === 0.5), 'plays at full level');
    const playedBefore = out.node.read;
    out.send({paused: true});
    const fading = out.render(4);
    assert.ok(fades(fading, 0.5, 0, FADE), `faded out: ${fading.slice(0, 4)} ... ${fading.slice(FADE - 2, FADE + 2)}`);
    const played = out.node.read;
    assert.ok(played - playedBefore <= FADE + 1, `the fade took ${played - playedBefore} frames`);
    assert.ok(out.render(40).every((v) => v === 0), 'silent while paused');
    assert.equal(out.node.read, played, 'no frame taken from the ring while paused');
    assert.equal(out.node.underruns, 0, 'a held output is no underrun');
    out.send({paused: false});
    const back = out.render(4);
    assert.ok(fades(back, 0, 0.5, FADE + 1), `faded in: ${back.slice(0, 4)}`);
    // The output reports every eight quanta that its position moves again.
    out.render(8);
    assert.equal(out.node.port.sent.at(-1).playing, true);
  });

  test('a new stream fades the old one out, waits for its prefill, and fades the new one in', () => {
    const out = makeOutput(QUANTUM * 2);
    out.feed(48_000, 0.5);
    out.render(4);
    out.send({stream: 1});
    out.feed(QUANTUM, 0.25);  // less than the prefill: not yet
    const tail = out.render(3);
    assert.ok(fades(tail, 0.5, 0, FADE), `the old stream faded out: ${tail.slice(0, 3)}`);
    assert.equal(out.node.read, 0, 'the new stream waits for its prefill');
    out.feed(48_000, 0.25);
    const fresh = out.render(4);
    assert.ok(fades(fresh, 0, 0.25, FADE + 1), `the new stream faded in: ${fresh.slice(0, 3)}`);
    // The reports count the new stream's frames, and say which stream they count.
    out.render(8);
    const report = out.node.port.sent.at(-1);
    assert.equal(report.stream, 1);
    assert.ok(report.played > 0 && report.played <= out.node.read, `${report.played} of ${out.node.read}`);
  });

  test('a new stream while paused stays paused, silent, until the resume', () => {
    const out = makeOutput();
    out.feed(48_000, 0.5);
    out.render(2);
    out.send({paused: true});
    out.render(4);
    out.send({stream: 1});
    out.feed(48_000, 0.25);
    assert.ok(out.render(8).every((v) => v === 0));
    assert.equal(out.node.read, 0);
    out.send({paused: false});
    assert.ok(fades(out.render(4), 0, 0.25, FADE + 1));
  });
});
