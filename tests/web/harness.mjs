// What the browser tests and the web benchmark share: a static server for
// the built site on the loopback address, Debian's Chromium headless through
// puppeteer-core, and the page's screen read back at 320 x 240.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import zlib from 'node:zlib';

// puppeteer-core is installed into the web build (make web), never committed.
export function loadPuppeteer(webBuild) {
  const require = createRequire(path.resolve(webBuild, 'node', 'package.json'));
  return require('puppeteer-core');
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// Serves root on 127.0.0.1 at a free port; every request is logged.
export function serve(root) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, 'http://localhost');
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const target = file.endsWith(path.sep) || url.pathname === '/' ? path.join(file, 'index.html') : file;
    if (!target.startsWith(root) || !fs.existsSync(target) || !fs.statSync(target).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    // Never from the browser's cache: every load is the site as built now.
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(target)] || 'application/octet-stream',
                         'Content-Length': fs.statSync(target).size, 'Cache-Control': 'no-store' });
    fs.createReadStream(target).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, requests,
                close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }) });
    });
  });
}

export const CHROMIUM = process.env.PLIM_CHROMIUM || '/usr/bin/chromium';

export async function launch(puppeteer) {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-features=Translate,MediaRouter,OptimizationHints',
           '--window-size=1280,900'],
    defaultViewport: { width: 1280, height: 900 },
  });
  return browser;
}

// A page that sends its downloads into folder; every request it makes is
// recorded (url, and whether it came after the page was ready). Unless
// options.picker is set, the page has no file picker of the File System
// Access API, so that Open save uses the file input a test can answer.
export async function openPage(context, url, folder, options = {}) {
  const page = await context.newPage();
  if (!options.picker) await page.evaluateOnNewDocument(() => { window.showOpenFilePicker = undefined; });
  const seen = [];
  let ready = false;
  page.on('request', (r) => seen.push({ url: r.url(), afterReady: ready }));
  page.on('pageerror', (e) => seen.push({ url: 'pageerror:' + e.message, afterReady: ready, error: true }));
  if (folder) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: folder, ...(context.id ? { browserContextId: context.id } : {}),
    });
  }
  if (options.before) await options.before(page);
  await page.goto(url, { waitUntil: options.waitUntil || 'load' });
  if (options.waitUntil) return { page, seen, setReady: () => { ready = true; } };
  await page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 30000 });
  ready = true;
  // A reload loads the page's own files again; what it asks for after that is checked again.
  const reload = async () => {
    ready = false;
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 30000 });
    ready = true;
  };
  return { page, seen, reload };
}

// The canvas as 320 x 240 RGB bytes.
export async function screenRgb(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, 320, 240).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  });
  return Buffer.from(data, 'base64');
}

// Where screen pixel (x, y) lies on the page, at its centre.
export async function screenPoint(page, x, y) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return { x: box.left + (x + 0.5) * box.width / 320, y: box.top + (y + 0.5) * box.height / 240 };
}

export function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

export async function eventually(check, ms = 10000, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) return value;
    await sleep(every);
  }
}

// A PNG file (8-bit grey, RGB or RGBA, not interlaced) as 8-bit RGB bytes.
export function readPngRgb(file) {
  const png = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), kind = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not an 8-bit plain PNG`);
      type = body[9];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 6: 4 }[type];
  if (!channels) throw new Error(`${file}: colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, rows = Buffer.alloc(stride * height), rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
    for (let x = 0; x < width; ++x)
      for (let i = 0; i < 3; ++i) rgb[(y * width + x) * 3 + i] = rows[y * stride + x * channels + (channels === 1 ? 0 : i)];
  }
  return { width, height, rgb };
}

// An 8-bit PCX picture's colour indices (the map: which territory is where).
export function readPcx(file) {
  const pcx = fs.readFileSync(file);
  const width = pcx.readUInt16LE(8) - pcx.readUInt16LE(4) + 1, height = pcx.readUInt16LE(10) - pcx.readUInt16LE(6) + 1;
  const line = pcx.readUInt16LE(66), pixels = Buffer.alloc(width * height);
  let at = 128;
  for (let y = 0; y < height; ++y) {
    const row = [];
    while (row.length < line) {
      let v = pcx[at++], n = 1;
      if ((v & 0xC0) === 0xC0) { n = v & 0x3F; v = pcx[at++]; }
      for (let i = 0; i < n; ++i) row.push(v);
    }
    for (let x = 0; x < width; ++x) pixels[y * width + x] = row[x];
  }
  return { width, height, pixels };
}

// Runs plimedit-headless in folder with a script; its status and output.
export function runHeadless(exe, folder, script, editorArgs, env = {}) {
  const file = path.join(folder, 'script.txt');
  fs.writeFileSync(file, script);
  const r = spawnSync(exe, ['--script', file, '--', ...editorArgs], {
    cwd: folder, env: { ...process.env, ...env }, encoding: 'latin1', timeout: 60000,
  });
  return { status: r.status, out: r.stdout, err: r.stderr };
}
