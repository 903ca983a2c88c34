// The page in headless Chromium, served on 127.0.0.1 by the test: its frames equal the native program's for
// the same options, the question answered by key or click, ESC, the sound reaching the AudioWorklet, and one
// clear line when the data file is missing or short.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readdirSync, rmSync, writeFileSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launch, missing, nativeProgram, pageDir, withServer} from './browser.mjs';

const why = missing();
const EXIT_LINE = 'Thank You For Enjoying (?) Zorvante...';

// The native program's frame hashes for the same answers, on the page's own data file.
function nativeHashes(args) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zorvante-hashes-'));
  try {
    const file = path.join(dir, 'hashes.txt');
    execFileSync(nativeProgram, ['--headless', '--data', path.join(pageDir, 'zorvante.exe'), '--frame-hashes', file,
                                 ...args], {stdio: ['ignore', 'ignore', 'inherit']});
    return readFileSync(file, 'utf8');
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

const pageState = (page) => page.evaluate(() => window.zorvante.state);
const waitForState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(window.zorvante.state), states, {timeout, polling: 50});

describe('the page', {skip: why || false}, () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  async function open(url) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.errors = errors;
    await page.goto(url);
    return page;
  }

  test('a silent unpaced run to the end shows the frames of the native program, then the exit message', async () => {
    const expected = nativeHashes(['--sound=silent']);
    await withServer(async (url) => {
      const page = await open(`${url}?sound=silent&speed=max&hashes=1`);
      await waitForState(page, ['ended', 'error'], 180_000);
      const hashes = await page.locator('#frame-hashes').textContent();
      assert.ok(expected.split('\n').length > 7000, 'the whole show');
      assert.equal(hashes, expected);
      assert.ok((await page.locator('#console').textContent()).includes(EXIT_LINE));
      assert.ok(await page.locator('#screen').isHidden());
      assert.match(await page.title(), /ended/);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  });

  test('a paced run with sound to frame 3,000: the native frames, and sound that is not silence reaches the worklet', async () => {
    const expected = nativeHashes(['--sound=auto', '--esc-at-frame', '3000']);
    await withServer(async (url) => {
      const page = await open(`${url}?sound=auto&esc-at-frame=3000&hashes=1`);
      // The address answered the question, so the page asks for the click that lets it make sound.
      await waitForState(page, ['sound-gate'], 30_000);
      assert.ok(await page.locator('#sound-gate').isVisible());
      await page.mouse.click(20, 20);
      await waitForState(page, ['show'], 10_000);
      await waitForState(page, ['ended', 'error'], 180_000);
      const status = await page.evaluate(() => window.zorvante);
      assert.equal(status.exitStatus, 0);
      assert.equal(await page.locator('#frame-hashes').textContent(), expected);
      // About 43 seconds of music at the context's rate went through the ring; the chip played notes.
      assert.ok(status.audio.rate >= 8000, `rate ${status.audio.rate}`);
      assert.ok(status.audio.received > 40 * status.audio.rate, `received ${status.audio.received}`);
      assert.ok(status.audio.peak > 0.05, `peak ${status.audio.peak}`);
      assert.equal(status.audio.dropped, 0);
      console.log(`# sound run: ${status.audio.underruns} underruns, ${status.framesPresented} frames presented`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  });

  test('the question answered by clicking RETURN, then ESC ends the show with the exit message', async () => {
    await withServer(async (url) => {
      const page = await open(url);
      await waitForState(page, ['question'], 30_000);
      assert.ok((await page.locator('#console').textContent()).includes('Sound Setup.'));
      await page.locator('button[data-answer="return"]').click();
      await page.waitForFunction(() => window.zorvante.framesShown > 140, null, {timeout: 30_000});
      await page.keyboard.down('Escape');
      await page.waitForTimeout(100);
      await page.keyboard.up('Escape');
      await waitForState(page, ['ended', 'error'], 30_000);
      const status = await page.evaluate(() => window.zorvante);
      assert.equal(status.exitStatus, 0);
      assert.ok(status.framesShown < 600, `ended at frame ${status.framesShown}`);
      assert.ok((await page.locator('#console').textContent()).includes(EXIT_LINE));
      assert.match(await page.title(), /ended/);
      await page.close();
    });
  });

  test('SPACE on the keyboard with no card gives the program\'s own message', async () => {
    await withServer(async (url) => {
      const page = await open(`${url}?gus-card=none`);
      await waitForState(page, ['question'], 30_000);
      await page.keyboard.press('Space');
      await waitForState(page, ['ended', 'error'], 30_000);
      assert.equal(await page.evaluate(() => window.zorvante.exitStatus), 1);
      assert.ok((await page.locator('#console').textContent()).includes("Couldn't Detect Gravis Ultrasound!"));
      assert.match(await page.title(), /could not run/);
      await page.close();
    });
  });

  describe('problems before the show are one clear line on the page', () => {
    // A copy of the page's folder with the data file as each case has it.
    const cases = [
      {name: 'no data file', data: null, query: '', line: /^zorvante\.exe: not found beside the page \(HTTP 404\)/},
      {name: 'a short data file', data: 1000, query: '',
       line: /^zorvante\.exe: too short \(1000 bytes; the data file has 1682442\)/},
      {name: 'a bad option', data: 'whole', query: '?sound=loud',
       line: /^option 'sound': 'loud' is not silent, auto or a port 200\.\.270 \(2X0\)$/},
      {name: 'an unknown option', data: 'whole', query: '?colour=blue', line: /^unknown option 'colour'/},
    ];
    for (const c of cases) {
      test(c.name, async () => {
        const dir = mkdtempSync(path.join(tmpdir(), 'zorvante-page-'));
        try {
          for (const f of readdirSync(pageDir))
            if (f !== 'zorvante.exe') copyFileSync(path.join(pageDir, f), path.join(dir, f));
          if (c.data === 'whole') copyFileSync(path.join(pageDir, 'zorvante.exe'), path.join(dir, 'zorvante.exe'));
          else if (c.data !== null)
            writeFileSync(path.join(dir, 'zorvante.exe'), readFileSync(path.join(pageDir, 'zorvante.exe')).subarray(0, c.data));
          await withServer(async (url) => {
            const page = await open(url + c.query);
            await waitForState(page, ['error'], 30_000);
            const text = (await page.locator('#console').textContent()).trim();
            assert.match(text, c.line);
            assert.equal(text.split('\n').length, 1, text);
            assert.ok(await page.locator('#screen').isHidden());
            assert.ok(await page.locator('#answers').isHidden());
            await page.close();
          }, dir);
        } finally {
          rmSync(dir, {recursive: true, force: true});
        }
      });
    }
  });
});
