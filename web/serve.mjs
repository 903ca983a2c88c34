// A static file server for the page's folder on 127.0.0.1: what scripts/serve-web runs and what the page's
// tests start. Any static web server serves the folder as well; this one only sets the types browsers want
// (application/wasm lets the module compile while it downloads).
import {createServer} from 'node:http';
import {createReadStream, promises as fs} from 'node:fs';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.exe': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves `root` on 127.0.0.1:`port` (0: any free port); resolves to {server, url}.
export function serve(root, port = 0) {
  const base = path.resolve(root);
  const server = createServer(async (request, response) => {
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
    let stat;
    try {
      stat = await fs.stat(file);
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile()) {
      response.writeHead(404, {'Content-Type': 'text/plain; charset=utf-8'}).end(`${name}: not found\n`);
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Content-Length': stat.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    createReadStream(file).pipe(response);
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
