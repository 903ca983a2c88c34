// The last step of scripts/build-web, once the modules and the page's files are in the page's folder: the
// icons (drawn by the native zorvante-icon), the web app manifest, the service worker's list of this build's
// files with their contents' hashes, and beside each file the browser loads its precompressed copies, FILE.br
// (brotli at its best) and FILE.gz (gzip -9), kept only where smaller.
//   node web/finish-site.mjs DIR ICON_MAKER
import {execFile} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {promisify} from 'node:util';

const run = promisify(execFile);
const [dir, iconMaker] = process.argv.slice(2);
if (!dir || !iconMaker) {
  console.error('usage: node finish-site.mjs DIR ICON_MAKER');
  process.exit(2);
}

// The desktop's sizes, and 192 and 512 for the manifest; beside the page (the page's folder has no folders).
const ICON_SIZES = [16, 32, 48, 64, 128, 192, 256, 512];
await Promise.all(ICON_SIZES.map((size) => run(iconMaker, [String(size), path.join(dir, `zorvante-icon-${size}.png`)])));

const manifest = {
  name: 'Zorvante',
  short_name: 'Zorvante',
  description: 'The show, its music on an emulated sound card, in the browser',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  display_override: ['fullscreen', 'standalone'],
  orientation: 'landscape',
  background_color: '#000000',
  theme_color: '#000000',
  icons: ICON_SIZES.map((size) => ({src: `zorvante-icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png',
                                    purpose: 'any'})),
};
writeFileSync(path.join(dir, 'zorvante.webmanifest'), `${JSON.stringify(manifest, null, 2)}\n`);

// Old precompressed copies go first: the list and the new copies are of this build's files alone.
const walk = (at) => readdirSync(path.join(dir, at), {withFileTypes: true}).flatMap((e) =>
  e.isDirectory() ? walk(path.join(at, e.name)) : [path.join(at, e.name)]);
for (const f of walk('')) if (/\.(br|gz)$/.test(f)) rmSync(path.join(dir, f));

// The SIMD build's glue must be the plain build's but for its module's name (which the page does not use: it
// instantiates the module itself): the page loads one glue for either module.
const simdGlue = path.join(dir, 'zorvante-simd.js');
if (existsSync(simdGlue)) {
  const glue = readFileSync(simdGlue, 'utf8').replace('"zorvante-simd.wasm"', '"zorvante.wasm"');
  if (glue !== readFileSync(path.join(dir, 'zorvante.js'), 'utf8')) {
    console.error('finish-site: zorvante-simd.js differs from zorvante.js; the page cannot load both modules with one glue');
    process.exit(1);
  }
  rmSync(simdGlue);
}

const WORKER = 'service-worker.js';
const files = walk('').filter((f) => f !== WORKER).sort();
const hash = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 16);
const list = files.map((f) => [f.split(path.sep).join('/'), hash(readFileSync(path.join(dir, f)))]);
const build = {cache: `zorvante-${hash(JSON.stringify(list))}`, files: list,
               wasm: {simd: 'zorvante-simd.wasm', plain: 'zorvante.wasm'}};
const worker = readFileSync(path.join(dir, WORKER), 'utf8').split('\n');
const at = worker.findIndex((line) => line.includes('// @BUILD@'));
if (at < 0) {
  console.error(`finish-site: ${WORKER} has no '// @BUILD@' line for the list of files`);
  process.exit(1);
}
worker[at] = `const BUILD = ${JSON.stringify(build)};  // @BUILD@`;
writeFileSync(path.join(dir, WORKER), worker.join('\n'));

// PNG files are compressed already.
const compressible = [...files, WORKER].filter((f) => !f.endsWith('.png'));
await Promise.all(compressible.map(async (f) => {
  const file = path.join(dir, f);
  await run('brotli', ['--best', '--force', '--no-copy-stat', `--output=${file}.br`, file]);
  const {stdout} = await run('gzip', ['-9', '--no-name', '--stdout', file], {encoding: 'buffer', maxBuffer: 1 << 28});
  writeFileSync(`${file}.gz`, stdout);
  for (const suffix of ['.br', '.gz'])
    if (statSync(file + suffix).size >= statSync(file).size) rmSync(file + suffix);
}));
const wire = (f) => ['.br', '.gz', ''].map((s) => path.join(dir, f + s)).find(existsSync);
const total = (names) => names.reduce((n, f) => n + statSync(wire(f)).size, 0);
console.log(`finish-site: ${list.length} files for the service worker's cache ${build.cache}; ` +
            `${(total(compressible) / 1024).toFixed(0)} KiB of them precompressed with brotli`);
