// The page where it used to fail: a phone held upright, an address that is not a secure origin, a browser
// without WebAssembly, the page opened as a file, the debug switch, and the start of the sound with a busy main
// thread, where the show's loop and the sound's output once each waited for the other.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {browserName, launch, missing, pageDir, withServer} from './browser.mjs';

const why = missing();
const waitForState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(window.zorvante?.state), states, {timeout, polling: 50});

describe('the page where it used to fail', {skip: why || false}, () => {
  let browser;
  before(async () => {
    // zorvante.test is 127.0.0.1 by another name: a plain http address that is not a secure origin. Sound may
    // start without a click, as it does where the user has allowed the site to play.
    browser = await launch(['--host-resolver-rules=MAP zorvante.test 127.0.0.1',
                            '--autoplay-policy=no-user-gesture-required']);
  });
  after(async () => { await browser?.close(); });

  async function open(url, {viewport, touch = false, init} = {}) {
    const context = await browser.newContext({viewport, hasTouch: touch, isMobile: touch});
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e.message));
    if (init) await page.addInitScript(init);
    await page.goto(url);
    page.done = () => context.close();
    return page;
  }

  test('upright on a 360x640 phone, every line and answer of the question shows, each answer a 44 px target, ' +
       'and a tap starts the show with sound', async () => {
    await withServer(async (url) => {
      const page = await open(url, {viewport: {width: 360, height: 640}, touch: true});
      await waitForState(page, ['question'], 30_000);
      const layout = await page.evaluate(() => {
        const box = (e) => e.getBoundingClientRect();
        const console_ = document.getElementById('console');
        // The text's own extent: a range over it, whatever width its box has.
        const range = document.createRange();
        range.selectNodeContents(console_);
        const text = range.getBoundingClientRect();
        return {
          width: window.innerWidth, height: window.innerHeight,
          scrollWidth: document.documentElement.scrollWidth,
          text: {left: text.left, right: text.right, bottom: text.bottom},
          buttons: [...document.querySelectorAll('#answers button')].map((b) => {
            const r = box(b);
            return {answer: b.dataset.answer, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
                    width: r.width, height: r.height};
          }),
        };
      });
      assert.equal(layout.scrollWidth, layout.width, 'nothing runs off to the side');
      assert.ok(layout.text.left >= 0 && layout.text.right <= layout.width, JSON.stringify(layout.text));
      assert.equal(layout.buttons.length, 10);
      for (const b of layout.buttons) {
        assert.ok(b.left >= 0 && b.right <= layout.width && b.top >= 0 && b.bottom <= layout.height,
                  `${b.answer} at ${JSON.stringify(b)}`);
        assert.ok(b.width >= 44 && b.height >= 44, `${b.answer} is ${b.width}x${b.height}`);
      }
      await page.locator('button[data-answer="space"]').tap();
      await page.waitForFunction(() => window.zorvante.framesShown > 30 && window.zorvante.audio.received > 0,
                                 null, {timeout: 30_000});
      const status = await page.evaluate(() => window.zorvante);
      assert.equal(status.state, 'show');
      assert.ok(status.audio.rate >= 8000, `rate ${status.audio.rate}`);
      assert.deepEqual(page.errors, []);
      await page.done();
    });
  });

  test('over plain http from another host a clear line says why there is no sound, and the show plays without it',
       async () => {
    await withServer(async (url) => {
      const insecure = url.replace('127.0.0.1', 'zorvante.test');
      assert.notEqual(insecure, url);
      // An address that answers the question with sound, and SPACE at the question.
      for (const how of ['link', 'key']) {
        const page = await open(how === 'link' ? `${insecure}?sound=auto` : insecure);
        if (how === 'key') {
          await waitForState(page, ['question'], 30_000);
          assert.ok(await page.locator('#notice').isVisible(), 'said at the question already');
          await page.keyboard.press('Space');
        }
        await page.waitForFunction(() => window.zorvante.framesShown > 70, null, {timeout: 30_000});
        assert.equal(await page.evaluate(() => window.isSecureContext), false);
        const line = await page.locator('#notice').textContent();
        assert.match(line, /https/);
        assert.match(line, /without sound/);
        assert.ok(await page.locator('#notice').isVisible());
        assert.equal(await page.evaluate(() => window.zorvante.state), 'show');
        assert.deepEqual(page.errors, [], how);
        await page.done();
      }
    });
  });

  const oneLine = async (page) => {
    await waitForState(page, ['error'], 30_000);
    const text = (await page.locator('#console').textContent()).trim();
    assert.equal(text.split('\n').length, 1, text);
    return text;
  };

  test('without WebAssembly one line says so', async () => {
    await withServer(async (url) => {
      const page = await open(url, {init: () => { delete window.WebAssembly; }});
      assert.match(await oneLine(page), /no WebAssembly/);
      await page.done();
    });
  });

  test('opened as a file, one line says to serve the folder', async () => {
    const page = await open(pathToFileURL(path.join(pageDir, 'index.html')).href);
    assert.match(await oneLine(page), /scripts\/serve-web/);
    await page.done();
  });

  test('debug=0 leaves the debug line off, debug and debug=1 turn it on', async () => {
    await withServer(async (url) => {
      for (const [query, on] of [['?debug=0', false], ['?debug', true], ['?debug=1', true], ['', false]]) {
        const page = await open(url + query);
        await waitForState(page, ['question'], 30_000);
        await page.waitForTimeout(1200);  // the line comes once a second
        assert.equal(await page.locator('#debug').isVisible(), on, query);
        await page.done();
      }
    });
  });

  // Not in Firefox: its pages of one origin share a main thread, and the driver's calls into a page kept this
  // busy do not come back (WebDriver BiDi's script.callFunction outlasts any timeout).
  test('50 starts with sound and a busy main thread: none stalls', {skip: browserName === 'firefox' &&
       'Firefox: the driver cannot reach pages whose main thread is kept this busy'}, async () => {
    // Slices of 25 ms of other work every 30 ms, from the first moment: the show's loop then often waits for
    // the sound's queue while the output has not begun to play.
    const busy = () => {
      setInterval(() => {
        const until = performance.now() + 25;
        while (performance.now() < until) { /* someone else's work */ }
      }, 30);
    };
    await withServer(async (url) => {
      const stalled = [];
      const start = async (k) => {
        const page = await open(`${url}?sound=auto`, {init: busy});
        try {
          await page.waitForFunction(() => window.zorvante.framesShown > 40, null, {timeout: 20_000});
        } catch {
          stalled.push(`start ${k}: ${JSON.stringify(await page.evaluate(() => window.zorvante))}`);
        }
        await page.done();
      };
      for (let round = 0; round < 10; ++round)
        await Promise.all([0, 1, 2, 3, 4].map((i) => start(5 * round + i)));
      assert.deepEqual(stalled, []);
    });
  });
});
