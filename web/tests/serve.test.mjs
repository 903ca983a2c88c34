// The page's server (web/serve.mjs) over real HTTP on 127.0.0.1, without a browser: which of a file's
// precompressed forms each Accept-Encoding gets, the headers a static host must send with them, byte ranges,
// HEAD, revalidation and the folder's edge.
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {request} from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {brotliCompressSync, gunzipSync, gzipSync} from 'node:zlib';

import {acceptedCodings, parseRange, serve} from '../serve.mjs';

// A module-like file with both precompressed forms, a style sheet with gzip only, and one with neither. The
// precompressed files hold marks of their own, so a test sees which file was sent, not only that it decodes.
const wasm = Buffer.from(Array.from({length: 5000}, (_, i) => (i * 7) & 0xff));
const css = Buffer.from('body { color: #aaa; }\n'.repeat(50));
const exe = Buffer.from('MZ plain bytes, never compressed\n');

function get(url, {method = 'GET', headers = {}} = {}) {
  return new Promise((resolve, reject) => {
    const r = request(url, {method, headers}, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks)}));
    });
    r.on('error', reject);
    r.end();
  });
}

describe('the page\'s server', () => {
  let dir;
  let server;
  let url;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zorvante-serve-'));
    writeFileSync(path.join(dir, 'm.wasm'), wasm);
    writeFileSync(path.join(dir, 'm.wasm.br'), brotliCompressSync(wasm));
    writeFileSync(path.join(dir, 'm.wasm.gz'), gzipSync(wasm));
    writeFileSync(path.join(dir, 'page.css'), css);
    writeFileSync(path.join(dir, 'page.css.gz'), gzipSync(css));
    writeFileSync(path.join(dir, 'zorvante.exe'), exe);
    writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>t</title>\n');
    mkdirSync(path.join(dir, 'icons'));
    writeFileSync(path.join(dir, 'icons', 'a.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
    ({server, url} = await serve(dir, 0));
  });
  after(async () => {
    await new Promise((resolve) => server.close(resolve));
    rmSync(dir, {recursive: true, force: true});
  });

  describe('a representation for each Accept-Encoding', () => {
    const cases = [
      {file: 'm.wasm', accept: 'gzip, deflate, br', coding: 'br'},
      {file: 'm.wasm', accept: 'br;q=0.5, gzip;q=1', coding: 'br'},  // the server's own preference, among those taken
      {file: 'm.wasm', accept: 'gzip', coding: 'gzip'},
      {file: 'm.wasm', accept: 'br;q=0, gzip', coding: 'gzip'},
      {file: 'm.wasm', accept: 'BR', coding: 'br'},
      {file: 'm.wasm', accept: '*', coding: 'br'},
      {file: 'm.wasm', accept: '*, br;q=0', coding: 'gzip'},
      {file: 'm.wasm', accept: 'deflate', coding: null},
      {file: 'm.wasm', accept: 'gzip;q=0, br;q=0.0', coding: null},
      {file: 'm.wasm', accept: undefined, coding: null},
      {file: 'page.css', accept: 'gzip, deflate, br', coding: 'gzip'},
      {file: 'zorvante.exe', accept: 'gzip, deflate, br', coding: null},
    ];
    for (const c of cases) {
      test(`${c.file} with ${c.accept === undefined ? 'no Accept-Encoding' : `'${c.accept}'`}: ${c.coding || 'as it is'}`, async () => {
        const headers = c.accept === undefined ? {} : {'Accept-Encoding': c.accept};
        const r = await get(url + c.file, {headers});
        assert.equal(r.status, 200);
        const original = {'m.wasm': wasm, 'page.css': css, 'zorvante.exe': exe}[c.file];
        const sent = c.coding === null ? original
          : readFileSync(path.join(dir, c.file + (c.coding === 'br' ? '.br' : '.gz')));
        assert.equal(r.headers['content-encoding'], c.coding ?? undefined);
        assert.deepEqual(r.body, sent);
        assert.equal(Number(r.headers['content-length']), sent.length);
        // Every answer for a file with precompressed forms says that it depends on the header.
        assert.equal(r.headers.vary, c.file === 'zorvante.exe' ? undefined : 'Accept-Encoding');
        assert.equal(r.headers['content-type'], {'m.wasm': 'application/wasm', 'page.css': 'text/css; charset=utf-8',
                                                 'zorvante.exe': 'application/octet-stream'}[c.file]);
      });
    }
  });

  test('a precompressed copy of another version of its file, or a broken one, is not sent', async () => {
    const file = path.join(dir, 'changed.js');
    writeFileSync(file, 'first version\n');
    writeFileSync(`${file}.br`, brotliCompressSync('first version\n'));
    writeFileSync(`${file}.gz`, gzipSync('first version\n'));
    const accept = {'Accept-Encoding': 'br, gzip'};
    assert.equal((await get(url + 'changed.js', {headers: accept})).headers['content-encoding'], 'br');
    // The file changes and its copies stay as they were; then the brotli copy is broken.
    writeFileSync(file, 'second version\n');
    writeFileSync(`${file}.gz`, gzipSync('second version\n'));
    const r = await get(url + 'changed.js', {headers: accept});
    assert.equal(r.headers['content-encoding'], 'gzip');
    assert.equal(gunzipSync(r.body).toString(), 'second version\n');
    writeFileSync(`${file}.br`, Buffer.from('not brotli at all'));
    writeFileSync(`${file}.gz`, gzipSync('first version\n'));
    const plain = await get(url + 'changed.js', {headers: accept});
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.equal(plain.body.toString(), 'second version\n');
  });

  test('each representation has its own validator, and a matching If-None-Match is a 304 without a body', async () => {
    const br = await get(url + 'm.wasm', {headers: {'Accept-Encoding': 'br'}});
    const plain = await get(url + 'm.wasm');
    assert.ok(br.headers.etag && plain.headers.etag);
    assert.notEqual(br.headers.etag, plain.headers.etag);
    const again = await get(url + 'm.wasm', {headers: {'Accept-Encoding': 'br', 'If-None-Match': br.headers.etag}});
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    assert.equal(again.headers['content-encoding'], 'br');
    // The other representation's validator does not match.
    const other = await get(url + 'm.wasm', {headers: {'Accept-Encoding': 'br', 'If-None-Match': plain.headers.etag}});
    assert.equal(other.status, 200);
    assert.ok(br.headers['last-modified']);
  });

  describe('byte ranges of the file itself', () => {
    const size = wasm.length;
    const cases = [
      {range: 'bytes=0-9', start: 0, end: 9},
      {range: 'bytes=100-', start: 100, end: size - 1},
      {range: 'bytes=-16', start: size - 16, end: size - 1},
      {range: `bytes=4990-${size + 100}`, start: 4990, end: size - 1},
      {range: `bytes=${size}-`, status: 416},
      {range: 'bytes=20-10', status: 416},
      {range: 'bytes=-0', status: 416},
      {range: 'bytes=0-1,5-6', status: 200},  // several ranges: the whole file
      {range: 'items=0-1', status: 200},
    ];
    for (const c of cases) {
      test(`${c.range}`, async () => {
        // A browser asks for ranges with its usual Accept-Encoding: the range is still of the plain file.
        const r = await get(url + 'm.wasm', {headers: {Range: c.range, 'Accept-Encoding': 'gzip, br'}});
        if (c.status === 416) {
          assert.equal(r.status, 416);
          assert.equal(r.headers['content-range'], `bytes */${size}`);
          return;
        }
        if (c.status === 200) {
          assert.equal(r.status, 200);
          assert.equal(r.headers['content-range'], undefined);
          return;
        }
        assert.equal(r.status, 206);
        assert.equal(r.headers['content-range'], `bytes ${c.start}-${c.end}/${size}`);
        assert.equal(r.headers['content-encoding'], undefined);
        assert.deepEqual(r.body, wasm.subarray(c.start, c.end + 1));
        assert.equal(Number(r.headers['content-length']), c.end - c.start + 1);
      });
    }

    test('an If-Range that matches gives the range, one that does not the whole file', async () => {
      const plain = await get(url + 'm.wasm');
      const hit = await get(url + 'm.wasm', {headers: {Range: 'bytes=0-3', 'If-Range': plain.headers.etag}});
      assert.equal(hit.status, 206);
      const miss = await get(url + 'm.wasm', {headers: {Range: 'bytes=0-3', 'If-Range': '"old"'}});
      assert.equal(miss.status, 200);
      assert.deepEqual(miss.body, wasm);
    });
  });

  test('HEAD has GET\'s headers and no body, for each coding and for a range', async () => {
    for (const headers of [{}, {'Accept-Encoding': 'br'}, {'Accept-Encoding': 'gzip'}, {Range: 'bytes=10-19'}]) {
      const g = await get(url + 'm.wasm', {headers});
      const h = await get(url + 'm.wasm', {method: 'HEAD', headers});
      assert.equal(h.status, g.status);
      assert.equal(h.body.length, 0);
      for (const name of ['content-length', 'content-encoding', 'content-type', 'content-range', 'etag', 'vary'])
        assert.equal(h.headers[name], g.headers[name], `${name} with ${JSON.stringify(headers)}`);
    }
  });

  describe('addresses and methods', () => {
    const cases = [
      {what: 'the folder is its index.html', path: '', status: 200, type: 'text/html; charset=utf-8'},
      {what: 'a file in a subfolder', path: 'icons/a.png', status: 200, type: 'image/png'},
      {what: 'a missing file', path: 'nothing.js', status: 404},
      {what: 'a folder that is not a file', path: 'icons', status: 404},
      {what: 'a way out of the folder stays inside it', path: '..%2f..%2fetc%2fpasswd', status: 404},
      {what: 'a bad escape', path: '%E0%A4%A', status: 400},
      {what: 'POST', path: 'index.html', method: 'POST', status: 405},
    ];
    for (const c of cases) {
      test(c.what, async () => {
        const r = await get(url + c.path, {method: c.method || 'GET'});
        assert.equal(r.status, c.status);
        if (c.type) assert.equal(r.headers['content-type'], c.type);
        if (c.status === 405) assert.equal(r.headers.allow, 'GET, HEAD');
      });
    }
  });

  test('the header parsers: codings taken and ranges', () => {
    const takes = acceptedCodings('gzip;q=0.8, identity, *;q=0');
    assert.deepEqual(['gzip', 'br', 'identity'].map(takes), [true, false, true]);
    assert.deepEqual(parseRange('bytes=0-0', 1), {start: 0, end: 0});
    assert.equal(parseRange('bytes=0-0', 0), 'unsatisfiable');
    assert.equal(parseRange('bytes=-', 10), null);
  });
});
