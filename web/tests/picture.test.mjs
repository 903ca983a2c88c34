// The picture as the page shows it: a screenshot of the canvas's box at a known window size against the
// native program's PNG frame of the same number, scaled here by the rule of each scale mode. nearest: nearest
// neighbour, every pixel exact (where a device pixel's centre falls exactly on the border of two source
// pixels, both are nearest, and either will do); sharp: whole multiples by nearest neighbour, then one linear step, every pixel
// inside a source pixel exact and the blended ones on the borders within a small tolerance.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launch, missing, nativeProgram, pageDir, withServer} from './browser.mjs';
import {readPng} from './png.mjs';

const why = missing();
const WIDTH = 320;
const HEIGHT = 200;
// The native frames kept: the page is held at one of these (some ten seconds into the show, past its first
// black frames).
const LAST_FRAME = 900;
// A blended pixel's channels may differ from the exact mix by this much (the page mixes in 256ths, rounded).
const BORDER_TOLERANCE = 3;

// For each device pixel of one axis, the source pixels and the second one's weight, as the scale mode has it.
function axis(scale, source, size) {
  const prescale = Math.max(1, Math.ceil(size / source));
  return Array.from({length: size}, (_, o) => {
    if (scale === 'nearest') {
      const a = Math.min(source - 1, Math.floor((2 * o + 1) * source / (2 * size)));
      const tie = ((2 * o + 1) * source) % (2 * size) === 0 && a > 0;
      return {a, b: tie ? a - 1 : a, w: 0, tie};
    }
    const at = (o + 0.5) * source / size - 0.5;
    const base = Math.floor(at);
    const w = Math.min(1, Math.max(0, (at - base - 0.5) * prescale + 0.5));
    const clampIndex = (i) => Math.min(source - 1, Math.max(0, i));
    return {a: clampIndex(base), b: clampIndex(base + 1), w};
  });
}

// The frame scaled to width x height: rgb values, whether each pixel blends two source pixels, and for a pixel
// at a tie of nearest neighbours the other colours it may have.
function expectedPicture(frame, scale, width, height) {
  const columns = axis(scale, WIDTH, width);
  const rows = axis(scale, HEIGHT, height);
  const rgb = new Float64Array(width * height * 3);
  const border = new Uint8Array(width * height);
  const ties = new Map();
  const at = (x, y, c) => frame.rgb[3 * (y * WIDTH + x) + c];
  for (let y = 0; y < height; ++y) {
    const r = rows[y];
    for (let x = 0; x < width; ++x) {
      const k = columns[x];
      border[y * width + x] = (k.w > 0 && k.w < 1) || (r.w > 0 && r.w < 1) ? 1 : 0;
      if (k.tie || r.tie) {
        ties.set(y * width + x, [[k.b, r.a], [k.a, r.b], [k.b, r.b]].map(([sx, sy]) =>
          [0, 1, 2].map((c) => at(sx, sy, c))));
      }
      for (let c = 0; c < 3; ++c) {
        const top = at(k.a, r.a, c) * (1 - k.w) + at(k.b, r.a, c) * k.w;
        const bottom = at(k.a, r.b, c) * (1 - k.w) + at(k.b, r.b, c) * k.w;
        rgb[3 * (y * width + x) + c] = top * (1 - r.w) + bottom * r.w;
      }
    }
  }
  return {rgb, border, ties};
}

// Pixels that differ from the expected picture: inside source pixels by anything, on borders by more than the
// tolerance.
function differences(shot, expected) {
  const wrong = [];
  let borders = 0;
  for (let i = 0; i < shot.width * shot.height; ++i) {
    const limit = expected.border[i] ? BORDER_TOLERANCE : 0;
    borders += expected.border[i];
    const shown = [0, 1, 2].map((c) => shot.rgb[3 * i + c]);
    if (expected.ties.get(i)?.some((colour) => colour.every((v, c) => v === shown[c]))) continue;
    for (let c = 0; c < 3; ++c) {
      const want = expected.rgb[3 * i + c];
      if (Math.abs(shot.rgb[3 * i + c] - want) > limit + (expected.border[i] ? 0.5 : 0)) {
        wrong.push(`(${i % shot.width}, ${Math.floor(i / shot.width)}) channel ${c}: ${shot.rgb[3 * i + c]}, ` +
                   `expected ${want.toFixed(1)}${expected.border[i] ? ' (border)' : ''}`);
        break;
      }
    }
  }
  return {wrong, borders};
}

// Animation frames held back on request, so that the picture on screen stays while it is photographed.
function holdAnimationFrames() {
  const request = window.requestAnimationFrame.bind(window);
  const held = [];
  window.zorvanteHold = {
    on: false,
    release() {
      this.on = false;
      for (const f of held.splice(0)) request(f);
    },
  };
  window.requestAnimationFrame = (f) => (window.zorvanteHold.on ? (held.push(f), -1) : request(f));
}

describe('the picture on screen', {skip: why || false}, () => {
  let browser;
  let frames;
  before(async () => {
    browser = await launch();
    frames = mkdtempSync(path.join(tmpdir(), 'zorvante-frames-'));
    execFileSync(nativeProgram, ['--headless', '--quiet', '--sound=silent', '--data', path.join(pageDir, 'zorvante.exe'),
                                 '--frames', frames, '--esc-at-frame', String(LAST_FRAME)],
                 {stdio: ['ignore', 'ignore', 'inherit']});
  });
  after(async () => {
    await browser?.close();
    if (frames) rmSync(frames, {recursive: true, force: true});
  });

  const cases = [
    {scale: 'nearest', width: 1280, height: 720},
    {scale: 'nearest', width: 1000, height: 700},
    {scale: 'sharp', width: 1280, height: 720},
    {scale: 'sharp', width: 1000, height: 700},
    {scale: 'sharp', width: 1920, height: 1080},
  ];
  for (const c of cases) {
    test(`scale=${c.scale} in a ${c.width}x${c.height} window`, async () => {
      await withServer(async (url) => {
        const context = await browser.newContext({viewport: {width: c.width, height: c.height}});
        await context.addInitScript(holdAnimationFrames);
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(`${url}?sound=silent&scale=${c.scale}`);
        // Held at a frame with a picture of some detail (the show starts with black frames and fades).
        let frame = null;
        let number = null;
        for (let tries = 0; tries < 40 && !frame; ++tries) {
          await page.waitForFunction(() => window.zorvante.presentedFrame >= 150, null, {timeout: 60_000});
          number = await page.evaluate(async () => {
            window.zorvanteHold.on = true;
            // Any animation frame asked for before the hold runs now; then nothing more is drawn.
            for (let i = 0; i < 3; ++i) await new Promise((resolve) => setTimeout(resolve, 30));
            return window.zorvante.presentedFrame;
          });
          assert.ok(number < LAST_FRAME, `held at frame ${number}, past the native frames`);
          const native = readPng(readFileSync(path.join(frames, `frame_${String(number).padStart(6, '0')}.png`)));
          assert.deepEqual([native.width, native.height], [WIDTH, HEIGHT]);
          if (new Set(native.indexed).size >= 8) frame = native;
          else await page.evaluate(() => window.zorvanteHold.release());
        }
        assert.ok(frame, 'a frame with a picture');
        // Only the picture: what the page lays over it (the full-screen button, notices) is hidden.
        await page.addStyleTag({content: '#stage > :not(#screen) { visibility: hidden !important; }'});
        const box = await page.locator('#screen').boundingBox();
        for (const v of Object.values(box)) assert.ok(Number.isInteger(v), `the box at ${JSON.stringify(box)}`);
        assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `4:3, not ${box.width}x${box.height}`);
        const shot = readPng(await page.screenshot({clip: box}));
        assert.deepEqual([shot.width, shot.height], [box.width, box.height]);
        assert.equal(await page.evaluate(() => window.zorvante.presentedFrame), number, 'still the same frame');
        const expected = expectedPicture(frame, c.scale, shot.width, shot.height);
        const {wrong, borders} = differences(shot, expected);
        assert.deepEqual(wrong.slice(0, 10), [], `frame ${number}: ${wrong.length} pixels differ`);
        if (c.scale === 'nearest') assert.equal(borders, 0);
        else assert.ok(borders > 0, 'a sharp scale by a fraction blends some pixels');
        assert.deepEqual(errors, []);
        await context.close();
      });
    });
  }
});
