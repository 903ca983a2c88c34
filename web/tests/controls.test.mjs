// The viewer's controls in headless Chromium against the native program: pause and the frame keys show the
// native frames and make none while paused; the sound holds while paused and after a seek is the very stream
// of a run started there; the step keys; a ?start-at link; a click and a drag on the timeline; a screenshot
// byte for byte the native program's PNG of the same frame; the help panel's keys; touch targets on a phone.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, afterEach, before, describe, test} from 'node:test';

import {browserName, launch, missing, nativeProgram, pageDir, withServer} from './browser.mjs';

const why = missing();

// Runs the native program headless on the page's own data file in a folder of its own, and returns what
// `read(dir)` reads there.
function native(args, read) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zorvante-native-'));
  try {
    execFileSync(nativeProgram, ['--headless', '--quiet', '--data', path.join(pageDir, 'zorvante.exe'), ...args],
                 {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
    return read(dir);
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The native frame hashes of a run, one a line (from its first shown frame on).
const nativeHashes = (args) => native([...args, '--frame-hashes', 'hashes.txt'],
                                      (dir) => readFileSync(path.join(dir, 'hashes.txt'), 'utf8').trim().split('\n'));

// The hash of every frame of a whole run, by frame number.
const whole = {};
const wholeRun = (sound) => (whole[sound] ??= nativeHashes([`--sound=${sound}`]));

// The native program's frame file of frame `frame` (a run from the start of step `step` to that frame).
const nativeFramePng = (step, frame) => native(
  ['--sound=silent', `--start-at=${step}`, '--esc-at-frame', String(frame), '--frames', 'frames'],
  (dir) => readFileSync(path.join(dir, 'frames', `frame_${String(frame).padStart(6, '0')}.png`)));

const state = (page) => page.evaluate(() => {
  const z = window.zorvante;
  return {held: z.heldFrame, shown: z.shownFrame, framesShown: z.framesShown, showingFrom: z.showingFrom,
          view: {...z.view}, audio: {...z.audio}, aspect: z.aspect};
});
const shownHash = (page) => page.evaluate(() => window.zorvante.shownHash());
const waitHeldAt = (page, frame) =>
  page.waitForFunction((f) => window.zorvante.heldFrame === f, frame, {timeout: 10_000, polling: 10});

// In Chromium only: they drive the page through Playwright's locators, taps and event handlers, which the
// Firefox driver (firefox.mjs) does not offer; the page's own code is the same in both browsers.
const skip = why || (browserName === 'firefox' && 'the controls\' tests drive the page with Playwright only');
describe('the viewer\'s controls', {skip: skip || false}, () => {
  let browser;
  before(async () => {
    browser = await launch(['--autoplay-policy=no-user-gesture-required']);
  });
  after(async () => { await browser?.close(); });

  const stepFirsts = {};
  // Every page's context, closed at the end of each test whatever happened (a page left open would keep the
  // test's server from closing).
  const contexts = new Set();
  afterEach(async () => {
    for (const c of contexts) await c.close();
    contexts.clear();
  });

  // The show playing in a page of its own, its controls ready. `init`: a script run before the page's own.
  async function openShow(url, query, {viewport = {width: 1280, height: 720}, touch = false, init} = {}) {
    const context = await browser.newContext({viewport, hasTouch: touch, isMobile: touch, acceptDownloads: true});
    contexts.add(context);
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e.message));
    if (init) await page.addInitScript(init);
    await page.goto(url + query);
    await page.waitForFunction(() => window.zorvante.timeline && window.zorvante.view.controls, null,
                               {timeout: 30_000, polling: 20});
    page.done = async () => {
      assert.deepEqual(page.errors, []);
      contexts.delete(context);
      await context.close();
    };
    return page;
  }

  test('P holds the frame on screen and makes no more; Right and Left (and . and ,) show the next and the ' +
       'previous frame, each the native one; the info line and the media session say paused; ESC while paused ' +
       'ends the show', async () => {
    const frames = wholeRun('silent');
    await withServer(async (url) => {
      const page = await openShow(url, '?sound=silent');
      await page.waitForFunction(() => window.zorvante.framesShown > 300, null, {timeout: 30_000});
      await page.keyboard.press('p');
      await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
      let s = await state(page);
      let frame = s.held;
      assert.equal(s.shown, frame, 'the held frame is the one drawn');
      assert.equal(await shownHash(page), frames[frame], `frame ${frame}`);
      await page.waitForTimeout(500);
      assert.equal((await state(page)).framesShown, frame + 1, 'no frame made while paused');
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'paused');

      for (const [key, by] of [['ArrowRight', 1], ['ArrowRight', 1], ['.', 1], ['ArrowLeft', -1], [',', -1],
                               ['ArrowLeft', -1], ['ArrowLeft', -1]]) {
        frame += by;
        await page.keyboard.press(key);
        await waitHeldAt(page, frame);
        s = await state(page);
        assert.equal(s.shown, frame, key);
        assert.equal(await shownHash(page), frames[frame], `${key} to frame ${frame}`);
      }

      await page.keyboard.press('Tab');
      const line = await page.locator('#info-line').textContent();
      assert.match(line, new RegExp(`^PAUSED  step \\d+ [a-z]+  frame ${frame}  \\d:\\d\\d\\.\\d\\d  no music`));
      await page.keyboard.press('i');
      assert.equal((await state(page)).view.inspector, true, 'I keeps the inspector\'s state');
      await page.mouse.move(600, 300);
      await page.locator('#controls [data-page="link"]').click();
      assert.match(await page.evaluate(() => window.zorvante.link), new RegExp(`[?&]start-at=f${frame}$`));
      assert.match(await page.locator('#toast').textContent(), new RegExp(`start-at=f${frame}`));

      await page.keyboard.press('p');
      await page.waitForFunction((f) => window.zorvante.framesShown > f + 70, frame, {timeout: 10_000});
      s = await state(page);
      assert.equal(s.held, null);
      assert.equal(s.view.paused, false);
      assert.doesNotMatch(await page.locator('#info-line').textContent(), /PAUSED/);
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'playing');

      // ESC while paused: the show goes on to take it, and ends.
      await page.keyboard.press('p');
      await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
      await page.keyboard.down('Escape');
      await page.waitForTimeout(100);
      await page.keyboard.up('Escape');
      await page.waitForFunction(() => window.zorvante.state === 'ended', null, {timeout: 10_000});
      assert.equal(await page.evaluate(() => window.zorvante.exitStatus), 0);
      assert.ok(await page.locator('#controls').isHidden());
      await page.done();
    });
  });

  test('with sound: paused, the output holds and counts no underruns; after a seek the sound is the very ' +
       'stream of a run started at the frame sought, and the frame shown is the native one', async () => {
    const target = 2222;
    // Every message to the sound output: the samples of each stream (a seek begins one, from the frame it
    // names) for its first second and a half.
    const recordSound = () => {
      window.soundFrom = {};
      let stream = null;
      const post = MessagePort.prototype.postMessage;
      MessagePort.prototype.postMessage = function (message, ...rest) {
        if (message && message.from !== undefined) stream = window.soundFrom[message.from] = [];
        if (message && message.samples && stream && stream.length < 2 * 72_000) stream.push(...message.samples);
        return post.call(this, message, ...rest);
      };
    };
    const frames = wholeRun('auto');
    await withServer(async (url) => {
      // A start one frame earlier: the survey after the first frame comes back at the next, as a seek.
      const started = await openShow(url, `?sound=auto&start-at=f${target - 1}`, {init: recordSound});
      await started.waitForFunction((f) => window.zorvante.framesShown > f + 150, target, {timeout: 20_000});
      const fromStart = await started.evaluate((f) => window.soundFrom[f], target);
      await started.done();

      const page = await openShow(url, '?sound=auto', {init: recordSound});
      await page.waitForFunction(() => window.zorvante.framesShown > 300 && window.zorvante.audio.played > 0, null,
                                 {timeout: 20_000});
      await page.evaluate((f) => window.zorvante.seekTo(f), target);
      assert.equal((await state(page)).showingFrom, target);
      await page.waitForFunction((f) => window.zorvante.framesShown > f + 150, target, {timeout: 20_000});
      const afterSeek = await page.evaluate((f) => window.soundFrom[f], target);
      assert.ok(fromStart.length >= 2 * 48_000, `${fromStart.length / 2} frames`);
      const n = Math.min(fromStart.length, afterSeek.length);
      let first = -1;
      for (let i = 0; i < n && first < 0; ++i) if (fromStart[i] !== afterSeek[i]) first = i;
      assert.equal(first, -1, `the streams part at frame ${first >> 1} of ${n >> 1}`);
      assert.ok(afterSeek.slice(0, n).some((v) => Math.abs(v) > 0.05), 'music, not silence');

      await page.keyboard.press('p');
      await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
      const held = (await state(page)).held;
      assert.equal(await shownHash(page), frames[held], `frame ${held}`);
      await page.waitForTimeout(150);  // the fade, and the reports of the output that were on their way
      const paused = (await state(page)).audio;
      await page.waitForTimeout(600);
      const later = (await state(page)).audio;
      assert.equal(later.played, paused.played, 'nothing played while paused');
      assert.equal(later.underruns, paused.underruns, 'a held output is no underrun');
      await page.keyboard.press('p');
      await page.waitForFunction((p) => window.zorvante.audio.played > p + 4800, paused.played, {timeout: 10_000});
      await page.done();
    });
  });

  test('Page Down, Page Up, Home and End go to the steps\' first frames, the native ones', async () => {
    const frames = wholeRun('silent');
    await withServer(async (url) => {
      const page = await openShow(url, '?sound=silent&start-at=sweep');
      const timeline = await page.evaluate(() => window.zorvante.timeline);
      const first = Object.fromEntries(timeline.steps.map((s) => [s.name, s.first]));
      Object.assign(stepFirsts, first);
      await page.waitForFunction((f) => window.zorvante.framesShown > f + 150, first.sweep, {timeout: 30_000});
      await page.keyboard.press('p');
      await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
      // Page Up within a step's first second goes to the step before; later, to the step's own start.
      for (const [key, step] of [['PageDown', 'planet'], ['PageDown', 'worms'], ['PageUp', 'planet'],
                                 ['PageUp', 'sweep'], ['End', 'credits'], ['PageUp', 'band'], ['Home', 'title']]) {
        await page.keyboard.press(key);
        await waitHeldAt(page, first[step]);
        assert.equal(await shownHash(page), frames[first[step]], `${key} to ${step}`);
      }
      // Later in a step, Page Up goes back to its start.
      for (let i = 0; i < 80; ++i) await page.keyboard.press('ArrowRight');
      await waitHeldAt(page, first.title + 80);
      await page.keyboard.press('PageUp');
      await waitHeldAt(page, first.title);
      await page.done();
    });
    // The page's step starts are where the native program starts each step.
    for (const step of ['planet', 'worms', 'band', 'credits']) {
      const first = await stepFirst(step);
      assert.equal(nativeHashes(['--sound=silent', `--start-at=${step}`, '--esc-at-frame', String(first + 1)])[0],
                   frames[first], step);
    }
  });

  // A step's first frame as the page's timeline gives it (from the run of the test above, else a run of its own).
  async function stepFirst(name) {
    if (!(name in stepFirsts)) {
      await withServer(async (url) => {
        const page = await openShow(url, '?sound=silent&speed=max');
        const timeline = await page.evaluate(() => window.zorvante.timeline);
        for (const s of timeline.steps) stepFirsts[s.name] = s.first;
        await page.done();
      });
    }
    return stepFirsts[name];
  }

  test('a ?start-at link: the first frame shown is the one asked for, and from there on the native frames',
       async () => {
    const frames = wholeRun('silent');
    const esc = 4000;
    const untilEsc = nativeHashes(['--sound=silent', '--esc-at-frame', String(esc)]);
    await withServer(async (url) => {
      const cases = [
        {at: 'f3771', first: 3771},
        {at: 'sky', first: await stepFirst('sky')},
        // 53.2 s after frame 0: the frame on screen then (a refresh is 1,796 / 125,875 s).
        {at: '0:53.2', first: Math.floor(53.2 * 125_875 / 1796)},
        {at: '53.2s', first: Math.floor(53.2 * 125_875 / 1796)},
      ];
      for (const c of cases) {
        const page = await openShow(url, `?sound=silent&speed=max&hashes=1&esc-at-frame=${esc}&start-at=${c.at}`);
        await page.waitForFunction(() => window.zorvante.state === 'ended', null, {timeout: 60_000});
        assert.equal(await page.evaluate(() => window.zorvante.firstShown), c.first, c.at);
        const hashes = (await page.locator('#frame-hashes').textContent()).trim().split('\n');
        assert.equal(hashes[0], frames[c.first], c.at);
        assert.deepEqual(hashes, untilEsc.slice(c.first), c.at);
        await page.done();
      }
    });
  });

  test('a bad ?start-at is one clear line', async () => {
    const last = wholeRun('silent').length - 1;
    await withServer(async (url) => {
      for (const [at, line] of [
        ['f', /^option 'start-at': 'f' is not a frame: write f and the frame's number, as f3771$/],
        ['moon', /^option 'start-at': 'moon' is neither a step \(/],
        ['1:75', /^option 'start-at': '1:75' is not a time/],
        [`f${last + 1}`, new RegExp(`^option 'start-at': 'f${last + 1}' is past the show's end: its last frame is f${last}`)],
      ]) {
        const context = await browser.newContext();
        contexts.add(context);
        const page = await context.newPage();
        await page.goto(`${url}?sound=silent&start-at=${encodeURIComponent(at)}`);
        await page.waitForFunction(() => ['error', 'ended'].includes(window.zorvante.state), null, {timeout: 30_000});
        assert.equal(await page.evaluate(() => window.zorvante.state), 'error', at);
        const text = (await page.locator('#console').textContent()).trim();
        assert.match(text, line);
        assert.equal(text.split('\n').length, 1, text);
        contexts.delete(context);
        await context.close();
      }
    });
  });

  // The frame under x (a share of the track's width) as a viewer reads the timeline.
  const frameUnder = (length, share) => Math.round(share * (length - 1));

  test('a click on the timeline goes to the frame under it, paused and playing; a drag shows the frames it ' +
       'passes over and plays on when let go', async () => {
    const frames = wholeRun('silent');
    await withServer(async (url) => {
      const page = await openShow(url, '?sound=silent');
      const {length} = await page.evaluate(() => window.zorvante.timeline);
      await page.waitForFunction(() => window.zorvante.framesShown > 200, null, {timeout: 30_000});
      await page.mouse.move(640, 360);
      const track = await page.locator('#timeline-track').boundingBox();
      // One frame is less than a pixel of the track: a click lands within a pixel's worth of frames.
      const slack = Math.ceil(length / track.width);
      const at = (share) => ({x: track.x + share * (track.width - 1), y: track.y + track.height / 2});

      await page.keyboard.press('p');
      await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
      for (const share of [0.3, 0.72, 0.05]) {
        const before = (await state(page)).held;
        const p = at(share);
        await page.mouse.click(p.x, p.y);
        await page.waitForFunction((b) => window.zorvante.heldFrame !== null && window.zorvante.heldFrame !== b,
                                   before, {timeout: 10_000});
        const s = await state(page);
        assert.ok(Math.abs(s.held - frameUnder(length, share)) <= slack, `${s.held} at ${share}`);
        assert.equal(await shownHash(page), frames[s.held], `frame ${s.held}`);
        assert.equal(s.view.paused, true, 'still paused');
      }

      // A drag while paused: the picture follows the pointer, and stays paused.
      let p = at(0.4);
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
      for (const share of [0.45, 0.5, 0.55]) {
        p = at(share);
        await page.mouse.move(p.x, p.y);
        await page.waitForFunction(([f, slack]) => window.zorvante.heldFrame !== null &&
                                   Math.abs(window.zorvante.heldFrame - f) <= slack,
                                   [frameUnder(length, share), slack], {timeout: 10_000});
      }
      await page.mouse.up();
      await page.waitForFunction(() => !window.zorvante.view.scrubbing, null, {timeout: 10_000});
      assert.equal((await state(page)).view.paused, true);

      // Playing: a click goes there and plays on.
      await page.keyboard.press('p');
      p = at(0.6);
      await page.mouse.move(p.x, p.y);
      await page.mouse.click(p.x, p.y);
      await page.waitForFunction((f) => window.zorvante.showingFrom !== null &&
                                 Math.abs(window.zorvante.showingFrom - f) <= 3, frameUnder(length, 0.6),
                                 {timeout: 10_000});
      const from = (await state(page)).showingFrom;
      assert.ok(Math.abs(from - frameUnder(length, 0.6)) <= slack, `${from}`);
      await page.waitForFunction((f) => window.zorvante.framesShown > f + 50, from, {timeout: 10_000});
      assert.equal((await state(page)).held, null);
      await page.done();
    });
  });

  test('F12 and the screenshot button save the frame on screen byte for byte as the native program\'s frame ' +
       'file, and the picture as shown at 1600x1200 (4:3) or 1600x1000 (A: square pixels)', async () => {
    await withServer(async (url) => {
      const page = await openShow(url, '?sound=silent&start-at=worms');
      await page.waitForFunction(() => window.zorvante.framesShown > 1300, null, {timeout: 30_000});
      await page.keyboard.press('p');
      await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
      const frame = (await state(page)).held;
      const timeline = await page.evaluate(() => window.zorvante.timeline);
      const step = timeline.steps.filter((s) => s.first <= frame).pop().name;
      const expected = nativeFramePng(step, frame);
      const name = `zorvante_${String(frame).padStart(6, '0')}`;
      // A PNG's size from its IHDR chunk.
      const size = (png) => [png.readUInt32BE(16), png.readUInt32BE(20)];

      // The two files one press saves, the smaller name first.
      const save = async (how) => {
        const downloads = [];
        const take = (d) => downloads.push(d);
        page.on('download', take);
        await how();
        for (let i = 0; i < 200 && downloads.length < 2; ++i) await page.waitForTimeout(50);
        page.off('download', take);
        assert.equal(downloads.length, 2, 'two files');
        const files = [];
        for (const d of downloads) files.push({name: d.suggestedFilename(), bytes: readFileSync(await d.path())});
        return files.sort((a, b) => a.name.length - b.name.length);
      };
      let [small, large] = await save(() => page.keyboard.press('F12'));
      assert.equal(small.name, `${name}.png`);
      assert.ok(small.bytes.equals(expected), 'the native frame file, byte for byte');
      assert.equal(large.name, `${name}_1600x1200.png`);
      assert.deepEqual(size(large.bytes), [1600, 1200]);

      await page.keyboard.press('a');
      const box = await page.locator('#screen').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 1.6) < 0.01, `${box.width}x${box.height}`);
      assert.equal((await state(page)).aspect, 'square');
      await page.mouse.move(600, 300);
      [small, large] = await save(() => page.locator('#controls [data-control="screenshot"]').click());
      assert.ok(small.bytes.equals(expected));
      assert.equal(large.name, `${name}_1600x1000.png`);
      assert.deepEqual(size(large.bytes), [1600, 1000]);
      await page.keyboard.press('a');
      const back = await page.locator('#screen').boundingBox();
      assert.ok(Math.abs(back.width / back.height - 4 / 3) < 0.01, `${back.width}x${back.height}`);
      await page.done();
    });
  });

  test('F1 and the help button show the list of keys, with every key the page answers to', async () => {
    await withServer(async (url) => {
      const page = await openShow(url, '?sound=silent');
      await page.keyboard.press('F1');
      assert.ok(await page.locator('#help-panel').isVisible());
      const rows = await page.locator('#key-list tr').evaluateAll((trs) =>
        trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]));
      assert.ok(rows.length >= 14, `${rows.length} rows`);
      const keys = rows.map(([k]) => k).join(', ');
      for (const key of ['P', 'Pause', 'Right', '.', 'Left', ',', 'Page Down', 'Page Up', 'Home', 'End', 'F12', 'Tab',
                         'I', 'A', 'F11', 'F1', 'ESC'])
        assert.ok(keys.split(', ').includes(key), `${key} in ${keys}`);
      for (const [, action] of rows) assert.ok(action.length > 3, action);
      await page.keyboard.press('F1');
      assert.ok(await page.locator('#help-panel').isHidden());
      await page.mouse.move(600, 300);
      await page.locator('#controls [data-control="help"]').click();
      assert.ok(await page.locator('#help-panel').isVisible());
      await page.locator('#help-panel button').click();
      assert.ok(await page.locator('#help-panel').isHidden());
      await page.done();
    });
  });

  test('on a 360x640 phone a tap shows the controls, every one a target of at least 44 px inside the window, ' +
       'and they hide again', async () => {
    await withServer(async (url) => {
      const page = await openShow(url, '?sound=silent', {viewport: {width: 360, height: 640}, touch: true});
      const targets = () => page.evaluate(() =>
        [...document.querySelectorAll('#controls button, #timeline')].filter((e) => e.getClientRects().length)
          .map((e) => {
            const r = e.getBoundingClientRect();
            return {what: e.dataset.control || e.dataset.page || e.id, left: r.left, right: r.right, top: r.top,
                    bottom: r.bottom, width: r.width, height: r.height};
          }));
      for (const paused of [false, true]) {
        await page.touchscreen.tap(180, 200);
        assert.ok(await page.locator('#controls').isVisible());
        if (paused) {
          await page.locator('#controls [data-control="pause"]').tap();
          await page.waitForFunction(() => window.zorvante.heldFrame !== null, null, {timeout: 10_000});
        }
        const all = await targets();
        const names = all.map((t) => t.what);
        for (const name of ['pause', 'step_back', 'step_on', 'timeline', 'fullscreen', 'screenshot', 'info', 'help',
                            'aspect', 'link', ...(paused ? ['frame_back', 'frame_on'] : [])])
          assert.ok(names.includes(name), `${name} shows (${names})`);
        for (const t of all) {
          assert.ok(t.width >= 44 && t.height >= 44, `${t.what} is ${t.width}x${t.height}`);
          assert.ok(t.left >= 0 && t.right <= 360 && t.top >= 0 && t.bottom <= 640, `${t.what} at ${JSON.stringify(t)}`);
        }
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 360);
      }
      await page.waitForFunction(() => document.getElementById('controls').hidden, null, {timeout: 5_000});
      await page.done();
    });
  });
});
