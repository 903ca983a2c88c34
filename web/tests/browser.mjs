// The browser for the page's tests and its benchmark, against the page folder served on 127.0.0.1 by the test
// itself: headless Chromium found on PATH (or in CHROMIUM), driven by playwright-core, or with
// ZORVANTE_BROWSER=firefox headless Firefox (firefox.mjs, puppeteer-core over WebDriver BiDi) behind the same
// calls.
import {execFileSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

import {serve} from '../serve.mjs';
import {findFirefox, launchFirefox} from './firefox.mjs';

export const browserName = process.env.ZORVANTE_BROWSER || 'chromium';

const here = path.dirname(fileURLToPath(import.meta.url));
export const top = path.resolve(here, '..', '..');

// The page folder (ZORVANTE_WEB_DIR, else build-web/) and the native program (ZORVANTE_NATIVE, else
// build/zorvante).
export const pageDir = process.env.ZORVANTE_WEB_DIR || path.join(top, 'build-web');
export const nativeProgram = process.env.ZORVANTE_NATIVE || path.join(top, 'build', 'zorvante');

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// Why the page's tests cannot run here, or null.
export function missing() {
  if (!existsSync(path.join(pageDir, 'index.html'))) return `no page in ${pageDir} (scripts/build-web makes it)`;
  if (!existsSync(nativeProgram)) return `no native program at ${nativeProgram}`;
  if (browserName === 'firefox') {
    if (!findFirefox()) return 'no firefox-esr on PATH';
  } else if (!findChromium()) {
    return 'no chromium on PATH';
  }
  return null;
}

// `extraArgs`: more of Chromium's flags, for a test that needs them (Firefox takes them as preferences).
export async function launch(extraArgs = []) {
  if (browserName === 'firefox') return launchFirefox(extraArgs);
  return chromium.launch(chromiumOptions(extraArgs));
}

// Flags for a machine without a network: no background connections, no component updates.
function chromiumOptions(extraArgs) {
  return {
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...extraArgs],
  };
}

// Chromium with a profile in `dir`, as a person's browser has (Playwright's other contexts are incognito,
// where nothing is installed): a context to open pages in.
export function launchWithProfile(dir) {
  return chromium.launchPersistentContext(dir, chromiumOptions([]));
}

// Serves `dir` (the page folder unless told) for the length of `body(url)`.
export async function withServer(body, dir = pageDir) {
  const {server, url} = await serve(dir, 0);
  try {
    return await body(url);
  } finally {
    await new Promise((resolve) => server.close(resolve));
  }
}
