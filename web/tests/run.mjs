// Runs the page's tests, or says why they cannot run here and exits 77 (CTest's skip), unless
// ZORVANTE_WEB_REQUIRED is set, as in CI, where a missing piece is a failure.
import {spawnSync} from 'node:child_process';
import {existsSync, readdirSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const required = Boolean(process.env.ZORVANTE_WEB_REQUIRED);

function skip(why) {
  console.log(`web page tests: ${why}`);
  process.exit(required ? 1 : 77);
}

// ZORVANTE_BROWSER=firefox runs them in Firefox, through puppeteer-core.
const driver = process.env.ZORVANTE_BROWSER === 'firefox' ? 'puppeteer-core' : 'playwright-core';
if (!existsSync(path.join(here, 'node_modules', driver)))
  skip(`${driver} is not installed in ${here} (scripts/install-deps runs npm ci there)`);
const {missing} = await import('./browser.mjs');
const why = missing();
if (why) skip(why);
// Every *.test.mjs here, or those named on the command line.
const files = process.argv.length > 2 ? process.argv.slice(2).map((f) => path.resolve(f))
  : readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => path.join(here, f));
const run = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], {stdio: 'inherit'});
process.exit(run.status ?? 1);
