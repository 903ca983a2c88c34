// Firefox for the page's tests: Debian's Firefox ESR (or FIREFOX), headless, driven by puppeteer-core over
// WebDriver BiDi (Playwright's Firefox is a patched build of its own), behind the part of Playwright's API
// that the tests use, so that one test file runs in either browser.
//
// Headless here as root: a fresh profile folder for each launch (puppeteer makes one in the temporary folder),
// no display needed, and MOZ_CRASHREPORTER_DISABLE so no crash reporter starts. Firefox's AudioContext
// never starts without a sound server (it stays suspended, even after a click), so each launch starts a
// PulseAudio of its own with a null sink (a clocked sink that plays to nowhere) in a private runtime folder,
// ended with the browser.
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';

export function findFirefox() {
  if (process.env.FIREFOX) return process.env.FIREFOX;
  for (const name of ['firefox-esr', 'firefox']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// Preferences for a machine without a network: no updates, telemetry, studies or first-run pages.
const QUIET_PREFS = {
  'app.update.enabled': false,
  'app.normandy.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'extensions.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'services.settings.server': 'http://127.0.0.1:9/',
};

// Chromium's flags that the tests pass, as Firefox's preferences.
function prefsForFlags(flags) {
  const prefs = {};
  for (const flag of flags) {
    let m;
    if ((m = /^--host-resolver-rules=MAP (\S+) 127\.0\.0\.1$/.exec(flag))) {
      // Names Firefox resolves to this machine.
      prefs['network.dns.localDomains'] = m[1];
    } else if (flag === '--autoplay-policy=no-user-gesture-required') {
      prefs['media.autoplay.default'] = 0;
      prefs['media.autoplay.block-webaudio'] = false;
    } else {
      throw new Error(`firefox.mjs: no Firefox preference for Chromium's ${flag}`);
    }
  }
  return prefs;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function findProgram(name) {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
  } catch {
    return null;
  }
}

// A sound server for one browser: resolves to {env, stop()}, env naming its runtime folder (or nothing to add
// where PulseAudio is missing: the page then waits at its sound gate, as Firefox gives it no sound).
async function startSoundServer() {
  const program = findProgram('pulseaudio');
  if (!program) return {env: {}, stop() {}};
  const runtime = mkdtempSync(path.join(tmpdir(), 'zorvante-pulse-'));
  const server = spawn(program, ['--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '-n',
                                 '--load=module-null-sink sink_name=zorvante',
                                 '--load=module-native-protocol-unix auth-anonymous=1', '--log-target=stderr'],
                       {env: {...process.env, XDG_RUNTIME_DIR: runtime, HOME: runtime}, stdio: 'ignore'});
  const socket = path.join(runtime, 'pulse', 'native');
  for (let i = 0; i < 100 && !existsSync(socket); ++i) await sleep(50);
  return {
    env: {XDG_RUNTIME_DIR: runtime},
    stop() {
      server.kill();
      rmSync(runtime, {recursive: true, force: true});
    },
  };
}

// Playwright's key names that puppeteer spells otherwise.
const KEYS = {Space: ' '};
const keyboardOf = (keyboard) => ({
  down: (key) => keyboard.down(KEYS[key] || key),
  up: (key) => keyboard.up(KEYS[key] || key),
  press: (key) => keyboard.press(KEYS[key] || key),
});

// An element by CSS selector, with Playwright's locator calls the tests make.
function locator(page, selector) {
  const element = (body) => page.evaluate(body, selector);
  return {
    textContent: () => element((s) => document.querySelector(s)?.textContent ?? null),
    getAttribute: (name) => page.evaluate((s, n) => document.querySelector(s)?.getAttribute(n) ?? null, selector, name),
    // Playwright's rule: a non-empty box and not visibility: hidden.
    isVisible: () => element((s) => {
      const e = document.querySelector(s);
      if (!e) return false;
      const box = e.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden';
    }),
    isHidden: async function () { return !(await this.isVisible()); },
    click: () => page.click(selector),
    tap: () => page.tap(selector),
    boundingBox: () => element((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return {x: r.x, y: r.y, width: r.width, height: r.height};
    }),
  };
}

// A puppeteer page as the tests drive a Playwright one.
function wrapPage(page, closeAll) {
  return {
    raw: page,
    goto: (url) => page.goto(url),
    evaluate: (body, arg) => page.evaluate(body, arg),
    // Polled from here: puppeteer's own wait runs in the page, and a page whose main thread is kept busy can
    // hold it past any timeout.
    async waitForFunction(body, arg, {timeout = 30_000, polling = 100} = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const value = await page.evaluate(body, arg);
        if (value) return value;
        if (Date.now() > end) throw new Error(`waitForFunction: ${timeout} ms exceeded`);
        await sleep(typeof polling === 'number' ? polling : 100);
      }
    },
    waitForTimeout: sleep,
    locator: (selector) => locator(page, selector),
    title: () => page.title(),
    on: (event, handler) => page.on(event, handler),
    addInitScript: (body) => page.evaluateOnNewDocument(body),
    addStyleTag: (options) => page.addStyleTag(options),
    screenshot: async (options) => Buffer.from(await page.screenshot({type: 'png', ...options})),
    mouse: page.mouse,
    keyboard: keyboardOf(page.keyboard),
    close: closeAll,
  };
}

const DEFAULT_VIEWPORT = {width: 1280, height: 720};

// Launches Firefox; `flags`: Chromium's flags the test wanted, turned into preferences.
export async function launchFirefox(flags = []) {
  const {default: puppeteer} = await import('puppeteer-core');
  const sound = await startSoundServer();
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: findFirefox(),
    headless: true,
    protocol: 'webDriverBiDi',
    extraPrefsFirefox: {...QUIET_PREFS, ...prefsForFlags(flags)},
    env: {...process.env, ...sound.env, MOZ_CRASHREPORTER_DISABLE: '1'},
  });
  const newContext = async ({viewport, hasTouch = false, isMobile = false} = {}) => {
    const context = await browser.createBrowserContext();
    const inits = [];
    return {
      addInitScript: async (body) => { inits.push(body); },
      async newPage() {
        const page = await context.newPage();
        await page.setViewport({...(viewport || DEFAULT_VIEWPORT), hasTouch, isMobile});
        for (const body of inits) await page.evaluateOnNewDocument(body);
        return wrapPage(page, () => context.close());
      },
      close: () => context.close(),
    };
  };
  return {
    name: 'firefox',
    newContext,
    // As Playwright's browser.newPage: a page in a context of its own, closed with it.
    async newPage(options = {}) {
      return (await newContext(options)).newPage();
    },
    async close() {
      await browser.close();
      sound.stop();
    },
  };
}
