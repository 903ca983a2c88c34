// The inspector in headless Chromium and Firefox: I opens it in place of the picture and it follows the
// show; paused, it is the native program's --inspect-at picture of the frame held, pixel for pixel, and so after
// one frame on; a screenshot saves its picture too; the pointer over the DAC's grid reads the entry under it; the
// bar's button closes it and the picture is back.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {browserName, launch, missing, nativeProgram, pageDir, withServer} from './browser.mjs';
import {readPng} from './png.mjs';

const why = missing();

// The native program's inspector picture of frame `frame` of a silent run: the PNG file's bytes, and its RGB
// pixels.
function nativeInspector(frame) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zorvante-inspector-'));
  try {
    execFileSync(nativeProgram, ['--headless', '--quiet', '--data', path.join(pageDir, 'zorvante.exe'),
                                 '--sound=silent', `--start-at=f${frame}`, '--esc-at-frame', String(frame + 1),
                                 '--inspect-at', String(frame), '--inspect-out', 'inspector.png'],
                 {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
    const png = readFileSync(path.join(dir, 'inspector.png'));
    return {png, ...readPng(png)};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The inspector's canvas as RGB bytes, and its size (the bytes go over the driver as base64: as an array of
// numbers they would be far too large a message for WebDriver BiDi).
const canvasPicture = async (page) => {
  const {width, height, base64} = await page.evaluate(() => {
    const canvas = document.getElementById('inspector');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return {width: canvas.width, height: canvas.height, base64: btoa(text)};
  });
  return {width, height, rgb: Buffer.from(base64, 'base64')};
};

function assertSamePicture(shown, expected, what) {
  assert.equal(shown.width, expected.width, what);
  assert.equal(shown.height, expected.height, what);
  let differing = 0;
  let first = -1;
  for (let i = 0; i < expected.rgb.length; ++i)
    if (shown.rgb[i] !== expected.rgb[i]) {
      ++differing;
      if (first < 0) first = i;
    }
  const at = Math.floor(first / 3);
  assert.equal(differing, 0, `${what}: ${differing} bytes differ, the first at ${at % expected.width},` +
                             `${Math.floor(at / expected.width)}`);
}

describe('the inspector', {skip: why || false}, () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => { await browser?.close(); });

  test('I opens it in place of the picture and it follows the show; paused it is the native picture of the ' +
       'frame held, and one frame on; the pointer reads a DAC entry; its button closes it', async () => {
    await withServer(async (url) => {
      const context = await browser.newContext({viewport: {width: 1280, height: 960}, acceptDownloads: true});
      try {
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(`${url}?sound=silent&start-at=f1000`);
        await page.waitForFunction(() => window.zorvante.timeline && window.zorvante.view.controls, null,
                                   {timeout: 30_000, polling: 20});
        const inspector = () => page.evaluate(() => ({...window.zorvante.inspector}));
        const hidden = (id) => page.evaluate((i) => document.getElementById(i).hidden, id);

        await page.keyboard.press('i');
        await page.waitForFunction(() => window.zorvante.inspector.draws >= 5, null, {timeout: 20_000});
        const first = (await inspector()).frame;
        await page.waitForFunction((f) => window.zorvante.inspector.frame > f + 10, first, {timeout: 20_000});
        assert.equal(await hidden('inspector'), false);
        assert.equal(await hidden('screen'), true, 'the inspector shows in place of the picture');
        assert.equal(await page.locator('[data-control="inspector"]').getAttribute('aria-pressed'), 'true');

        await page.keyboard.press('p');
        await page.waitForFunction(() => window.zorvante.heldFrame !== null &&
                                         window.zorvante.inspector.frame === window.zorvante.heldFrame,
                                   null, {timeout: 10_000, polling: 10});
        const held = await page.evaluate(() => window.zorvante.heldFrame);
        const native = nativeInspector(held);
        assertSamePicture(await canvasPicture(page), native, `frame ${held}`);
        // A screenshot saves the inspector's picture too, the native file byte for byte (Playwright's downloads:
        // Chromium only).
        if (browserName !== 'firefox') {
          const downloads = [];
          const take = (d) => downloads.push(d);
          page.on('download', take);
          await page.keyboard.press('F12');
          for (let i = 0; i < 200 && downloads.length < 3; ++i) await page.waitForTimeout(50);
          page.off('download', take);
          const names = downloads.map((d) => d.suggestedFilename()).sort();
          const name = `zorvante_${String(held).padStart(6, '0')}`;
          assert.deepEqual(names, [`${name}.png`, `${name}_1600x1200.png`, `${name}_inspector.png`]);
          const inspected = downloads.find((d) => d.suggestedFilename().endsWith('_inspector.png'));
          assert.ok(readFileSync(await inspected.path()).equals(native.png), 'the native --inspect-out file');
        }

        await page.keyboard.press('ArrowRight');
        await page.waitForFunction((f) => window.zorvante.inspector.frame === f, held + 1,
                                   {timeout: 10_000, polling: 10});
        assertSamePicture(await canvasPicture(page), nativeInspector(held + 1), `frame ${held + 1}`);

        // Entry 37's cell of the DAC's 16 x 16 grid (at 672,20 in the inspector's pixels, 14 apart).
        const box = await page.locator('#inspector').boundingBox();
        const cell = {x: 672 + 14 * (37 % 16) + 6, y: 20 + 14 * Math.floor(37 / 16) + 6};
        await page.mouse.move(box.x + cell.x * box.width / 1280, box.y + cell.y * box.height / 960);
        assert.match(await page.locator('#inspector-line').textContent(), /^entry 37: \d+ \d+ \d+$/);
        assert.equal(await hidden('inspector-line'), false);

        await page.locator('#controls [data-control="inspector"]').click();
        await page.waitForFunction(() => !window.zorvante.view.inspector, null, {timeout: 10_000});
        assert.equal(await hidden('inspector'), true);
        assert.equal(await hidden('screen'), false, 'the picture is back');
        assert.equal(await hidden('inspector-line'), true);
        assert.equal((await inspector()).frame, null);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  });
});
