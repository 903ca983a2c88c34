// The page offline and installable: once loaded its service worker keeps the build's files, and with the
// network gone a reload still gets the question and plays; its manifest resolves and names the icons that
// are there; Chromium finds nothing that stops it from installing the page; and a new build's worker replaces
// the old build's cache whole.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {serve} from '../serve.mjs';
import {browserName, launch, launchWithProfile, missing, pageDir, top} from './browser.mjs';
import {readPng} from './png.mjs';

const why = missing();
const waitForState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(window.zorvante?.state), states, {timeout, polling: 50});

// Until an asynchronous check in the page holds (waitForFunction takes a promise for a truthy value).
async function until(page, check, arg, what, timeoutMs = 60_000) {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The build's cache is complete: the worker controls the page and its one cache holds every file it keeps.
const cacheReady = (page) => until(page, async () => {
  if (!navigator.serviceWorker.controller) return false;
  const names = (await caches.keys()).filter((n) => n.startsWith('zorvante-'));
  return names.length === 1 && (await (await caches.open(names[0])).keys()).length >= 10;
}, null, 'the service worker\'s cache');
const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('zorvante-')));

describe('the page offline and installable', {skip: why || false}, () => {
  let browser;
  let dir;
  before(async () => {
    browser = await launch();
    // A copy of the page's folder, which the last test builds anew.
    dir = mkdtempSync(path.join(tmpdir(), 'zorvante-offline-'));
    cpSync(pageDir, dir, {recursive: true});
  });
  after(async () => {
    await browser?.close();
    if (dir) rmSync(dir, {recursive: true, force: true});
  });

  // The page served from the copy, loaded in a context of its own to the question with the build's cache
  // complete; then `body({server, url, context, page, errors})`, and everything closed whatever happened.
  async function withLoadedPage(body) {
    const {server, url} = await serve(dir, 0);
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    try {
      await page.goto(url);
      await waitForState(page, ['question'], 30_000);
      await cacheReady(page);
      await body({server, url, context, page, errors});
    } finally {
      server.closeAllConnections();
      server.close();
      await context.close();
    }
  }

  test('with the network gone, a reload shows the question and a silent run plays frames', async () => {
    await withLoadedPage(async ({server, url, context, page, errors}) => {
      // The network goes: the browser offline (where the driver can say so) and the server closed.
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      if (context.setOffline) await context.setOffline(true);
      await page.goto(url);
      await waitForState(page, ['question'], 30_000);
      assert.ok(await page.evaluate(() => Boolean(navigator.serviceWorker.controller)), 'controlled after the reload');
      assert.match(await page.locator('#console').textContent(), /Sound Setup\./);
      await page.goto(`${url}?sound=silent`);
      await page.waitForFunction(() => window.zorvante.framesPresented > 60, null, {timeout: 30_000});
      assert.equal(await page.evaluate(() => window.zorvante.state), 'show');
      assert.deepEqual(errors, []);
    });
  });

  test('the manifest resolves, parses and names icons that are there, and Chromium can install the page', async () => {
    await withLoadedPage(async ({url, page}) => {
      const {href, text} = await page.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        return {href: link.href, text: await (await fetch(link.href)).text()};
      });
      const manifest = JSON.parse(text);
      assert.equal(manifest.name, 'Zorvante');
      assert.ok(['standalone', 'fullscreen'].includes(manifest.display), manifest.display);
      assert.equal(new URL(manifest.start_url, href).href, url);
      assert.equal(manifest.background_color, '#000000');
      const sizes = [];
      for (const icon of manifest.icons) {
        const bytes = Buffer.from(await (await fetch(new URL(icon.src, href))).arrayBuffer());
        const png = readPng(bytes);
        assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
        assert.equal(icon.type, 'image/png');
        sizes.push(png.width);
      }
      for (const size of [16, 32, 48, 64, 128, 192, 256, 512]) assert.ok(sizes.includes(size), `an icon of ${size}`);
      if (browserName === 'chromium') {
        // Installing needs a profile of its own (not an incognito context like the others here).
        const profile = mkdtempSync(path.join(tmpdir(), 'zorvante-profile-'));
        const installing = await launchWithProfile(profile);
        try {
          const tab = await installing.newPage();
          await tab.goto(url);
          await waitForState(tab, ['question'], 30_000);
          await cacheReady(tab);
          const cdp = await installing.newCDPSession(tab);
          const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
          assert.deepEqual(installabilityErrors, []);
          const {errors} = await cdp.send('Page.getAppManifest');
          assert.deepEqual(errors, []);
        } finally {
          await installing.close();
          rmSync(profile, {recursive: true, force: true});
        }
      }
    });
  });

  test('a new build\'s worker replaces the old cache whole, and the page then gets the new files', async () => {
    await withLoadedPage(async ({url, page}) => {
      const [old] = await cacheNames(page);
      // A new build: one file changes, and the last step of the build writes the worker's list anew (the icons
      // as they are).
      appendFileSync(path.join(dir, 'page.css'), '/* the next build */\n');
      execFileSync(process.execPath, [path.join(top, 'web', 'finish-site.mjs'), dir, 'true'], {stdio: 'ignore'});
      await page.goto(url);
      await until(page, async (was) => {
        const names = (await caches.keys()).filter((n) => n.startsWith('zorvante-'));
        return names.length === 1 && names[0] !== was;
      }, old, 'the new build\'s cache in place of the old one');
      await cacheReady(page);
      await page.goto(url);
      await waitForState(page, ['question'], 30_000);
      const css = await page.evaluate(async () => (await fetch('page.css')).text());
      assert.match(css, /the next build/);
      assert.equal(readFileSync(path.join(dir, 'page.css'), 'utf8'), css);
    });
  });
});
