// Headless Chromium for the page's tests and its benchmark: the browser found on PATH (or in CHROMIUM), driven
// by playwright-core, against the page folder served on 127.0.0.1 by the test itself.
import {execFileSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

import {serve} from '../serve.mjs';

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
  if (!findChromium()) return 'no chromium on PATH';
  return null;
}

// `extraArgs`: more of Chromium's flags, for a test that needs them.
export async function launch(extraArgs = []) {
  // Flags for a machine without a network: no background connections, no component updates.
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...extraArgs],
  });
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
