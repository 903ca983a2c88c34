// A static file server for the page's folder on 127.0.0.1: what scripts/serve-web runs and what the page's
// tests start. It does what a static host should do for the page: the types browsers want (application/wasm
// lets the module compile while it downloads); the build's precompressed FILE.br and FILE.gz in place of FILE
// where the request's Accept-Encoding takes them and they hold FILE as it is now (Content-Encoding, Vary:
// Accept-Encoding); validators
// (ETag, Last-Modified) so that a revalidation is a 304; byte ranges of the file itself (206, Content-Range,
// 416); and HEAD.
import {createServer} from 'node:http';
import {createReadStream, promises as fs} from 'node:fs';
import path from 'node:path';
import {promisify} from 'node:util';
import {brotliDecompress, gunzip} from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.exe': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// The precompressed files beside a file, in the order the server prefers them.
const CODINGS = [{name: 'br', suffix: '.br', decode: promisify(brotliDecompress)},
                 {name: 'gzip', suffix: '.gz', decode: promisify(gunzip)}];

// Whether a precompressed copy decodes to its file as it is now (a copy left from an earlier version of the
// file, or broken, is never sent): decoded once for each version of the two.
const checkedCopies = new Map();
async function copyHolds(file, stat, coding, copyStat) {
  const key = file + coding.suffix;
  const version = `${stat.size}:${stat.mtimeMs}:${copyStat.size}:${copyStat.mtimeMs}`;
  const known = checkedCopies.get(key);
  if (known && known.version === version) return known.holds;
  let holds = false;
  try {
    const [plain, copy] = await Promise.all([fs.readFile(file), fs.readFile(key)]);
    holds = (await coding.decode(copy)).equals(plain);
  } catch {
    holds = false;
  }
  checkedCopies.set(key, {version, holds});
  return holds;
}

// The codings an Accept-Encoding header takes (q above 0), by name; '*' stands for any not named.
export function acceptedCodings(header) {
  const named = new Map();
  for (const part of String(header || '').split(',')) {
    const [token, ...params] = part.trim().split(';');
    const name = token.trim().toLowerCase();
    if (!name) continue;
    let q = 1;
    for (const p of params) {
      const m = /^\s*q\s*=\s*([0-9.]+)\s*$/i.exec(p);
      if (m) q = Number(m[1]);
    }
    named.set(name, q);
  }
  const star = named.get('*');
  return (coding) => (named.has(coding) ? named.get(coding) > 0 : star !== undefined && star > 0);
}

// A single byte range of a file of `size` bytes as {start, end} (end inclusive), 'unsatisfiable', or null to
// send the whole file (no range, or one this server does not serve: several ranges, other units).
export function parseRange(header, size) {
  const m = /^bytes=(\d*)-(\d*)$/.exec(String(header).trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0 || size === 0) return 'unsatisfiable';
    return {start: Math.max(0, size - suffix), end: size - 1};
  }
  const start = Number(m[1]);
  const end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  if (start >= size || end < start) return 'unsatisfiable';
  return {start, end};
}

const etagOf = (stat, coding) => `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${coding ? `-${coding}` : ''}"`;

async function fileStat(file) {
  try {
    const stat = await fs.stat(file);
    return stat.isFile() ? stat : null;
  } catch {
    return null;
  }
}

// Serves `root` on 127.0.0.1:`port` (0: any free port); resolves to {server, url}.
export function serve(root, port = 0) {
  const base = path.resolve(root);
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, {Allow: 'GET, HEAD', 'Content-Type': 'text/plain; charset=utf-8'}).end('GET or HEAD\n');
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end('bad address');
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(base, path.normalize(name));
    if (file !== base && !file.startsWith(base + path.sep)) {
      response.writeHead(403).end('outside the page folder');
      return;
    }
    const stat = await fileStat(file);
    if (!stat) {
      response.writeHead(404, {'Content-Type': 'text/plain; charset=utf-8'}).end(`${name}: not found\n`);
      return;
    }
    const headers = {
      'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'Accept-Ranges': 'bytes',
      'Last-Modified': stat.mtime.toUTCString(),
    };

    // A range is of the file itself; without one, the smallest coding the request takes.
    const fullEtag = etagOf(stat, '');
    const ifRange = request.headers['if-range'];
    let range = request.headers.range && (!ifRange || ifRange === fullEtag) ? parseRange(request.headers.range, stat.size)
      : null;
    let chosen = {file, stat, coding: null};
    let hasCodings = false;
    for (const c of CODINGS) {
      const s = await fileStat(file + c.suffix);
      if (!s || !(await copyHolds(file, stat, c, s))) continue;
      hasCodings = true;
      if (!range && !chosen.coding && acceptedCodings(request.headers['accept-encoding'])(c.name))
        chosen = {file: file + c.suffix, stat: s, coding: c.name};
    }
    if (hasCodings) headers.Vary = 'Accept-Encoding';
    if (chosen.coding) headers['Content-Encoding'] = chosen.coding;
    headers.ETag = etagOf(chosen.stat, chosen.coding);

    const match = request.headers['if-none-match'];
    if (match && match.split(',').map((t) => t.trim().replace(/^W\//, '')).some((t) => t === headers.ETag || t === '*')) {
      response.writeHead(304, headers).end();
      return;
    }
    if (range === 'unsatisfiable') {
      response.writeHead(416, {...headers, 'Content-Range': `bytes */${stat.size}`, 'Content-Length': 0}).end();
      return;
    }
    let status = 200;
    let stream = {};
    if (range) {
      status = 206;
      headers['Content-Range'] = `bytes ${range.start}-${range.end}/${stat.size}`;
      headers['Content-Length'] = range.end - range.start + 1;
      stream = {start: range.start, end: range.end};
    } else {
      headers['Content-Length'] = chosen.stat.size;
    }
    response.writeHead(status, headers);
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    createReadStream(chosen.file, stream).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

// node web/serve.mjs DIR [PORT]
if (import.meta.url === `file://${process.argv[1]}`) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node serve.mjs DIR [PORT]');
    process.exit(2);
  }
  serve(root, Number(port || 0)).then(({url}) => {
    console.log(`serving ${path.resolve(root)} at ${url} (Ctrl+C stops)`);
  }, (e) => {
    console.error(`serve-web: cannot listen on 127.0.0.1:${port || 0}: ${e.message}`);
    process.exit(1);
  });
}
