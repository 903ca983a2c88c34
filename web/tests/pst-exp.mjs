import {launch, pageDir} from './browser.mjs';
import {serve} from '../serve.mjs';
const {server, url} = await serve(pageDir, 0);
const browser = await launch();
for (const [w, h] of [[1280, 720], [1920, 1080]]) for (const scale of ['sharp', 'nearest']) {
  const page = await browser.newPage({viewport: {width: w, height: h}});
  await page.goto(`${url}?sound=silent&scale=${scale}`);
  await page.waitForTimeout(8000);
  const s = await page.evaluate(() => window.presentStats);
  console.log(w, scale, s.n, 'fill', (s.fill / s.n).toFixed(2), 'ms put', (s.put / s.n).toFixed(2), 'ms');
  await page.close();
}
await browser.close(); server.close();
