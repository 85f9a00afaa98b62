// The web benchmark (make bench): the editor's page beside bare pages of the
// same canvas, in Debian's Chromium headless, each measure and its floor in
// turn, round after round (5 rounds; the first frame two loads a round).
//
//   node web_bench.mjs [--smoke] --web-build DIR
//
//   idle         the page's CPU on the idle main screen, against a bare page
//                showing one frame: within 0.5% of a core of it
//   blinking     an edit box's blinking cursor, against a bare page drawing
//                as many changes of a cursor: within 1.5x its CPU
//   pointer      the pointer moved over the screen, against a bare page
//                drawing a pointer for each move: within 1.5x its CPU
//   first frame  navigation to the first frame (the save kept from the last
//                visit), against a bare emscripten page: within 1.2x
//   bytes        everything a first visit loads: under 2 MB
//
// Beside the first frame, for the reader and with no target: the same bare
// emscripten page once it has read one record from IndexedDB and taken one
// Web Lock first (bare_kept.html), as a page that keeps its work must.
//
// CPU is the renderer's main-thread busy time (the browser's TaskDuration
// metric) over a stretch of wall time; the editor and the bare pages live in
// browser contexts of their own, so never in one renderer. Each load is a
// reload (a player coming back), served with no caching.
// Prints one BENCH line a measure, of the medians (bench/run_all.sh judges
// the targets), then the editor's last load as a timeline. --smoke runs one
// short round. BENCH_SECONDS sets each CPU stretch (default 3).
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const args = process.argv.slice(2);
const smoke = args.includes('--smoke');
const webBuild = path.resolve(args[args.indexOf('--web-build') + 1] || 'build-web');
const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const seconds = smoke ? 0.5 : Number(process.env.BENCH_SECONDS || 3);
const rounds = smoke ? 1 : 5;
const loadsPerRound = smoke ? 1 : 2;
for (const need of ['site/index.html', 'bench-site/bare.html', 'node/node_modules/puppeteer-core']) {
  if (!fs.existsSync(path.join(webBuild, need))) {
    console.error(`web_bench: ${path.join(webBuild, need)} is missing (make web web-test-tools)`);
    process.exit(smoke ? 77 : 2);   // a skip for ctest's smoke run
  }
}

const site = await h.serve(path.join(webBuild, 'site'));
const bare = await h.serve(path.join(webBuild, 'bench-site'));
const browser = await h.launch(h.loadPuppeteer(webBuild));

async function busyMeter(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  return async (during) => {
    const before = await busy(), start = performance.now();
    await during();
    return (await busy() - before) / ((performance.now() - start) / 1000);
  };
}

async function settle(page) {
  await h.eventually(() => page.evaluate(() => !window.plimPage.running() || window.plimPage.settled()), 10000, 10);
}

async function clickAt(page, x, y) {
  const at = await h.screenPoint(page, x, y);
  await page.mouse.move(at.x, at.y);
  await settle(page);
  await page.mouse.down();
  await settle(page);
  await page.mouse.up();
  await settle(page);
}

// The pointer's path: a loop over the middle of the screen, 60 moves a second.
async function movePointer(page, stretch) {
  const end = performance.now() + stretch * 1000;
  let moves = 0;
  for (let i = 0; performance.now() < end; ++i) {
    const a = i / 60 * Math.PI;
    const at = await h.screenPoint(page, 160 + 100 * Math.cos(a), 120 + 80 * Math.sin(a));
    await page.mouse.move(at.x, at.y);
    ++moves;
    await h.sleep(1000 / 60);
  }
  return moves;
}

const context = await browser.createBrowserContext();
const editor = await context.newPage();
await editor.setViewport({ width: 1280, height: 1000 });
// Open save answers through the file input, as the browser tests have it.
await editor.evaluateOnNewDocument(() => { window.showOpenFilePicker = undefined; });
await editor.goto(site.url, { waitUntil: 'load' });
await editor.waitForFunction(() => document.body.dataset.ready === '1');
// Bytes loaded: a first visit, before any cache or service worker holds the site.
const bytes = await editor.evaluate(() => performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
  .reduce((sum, e) => sum + e.transferSize, 0));
const [chooser] = await Promise.all([editor.waitForFileChooser(), editor.click('#open-save')]);
await chooser.accept([path.join(source, 'samples', 'SAMPLE.SAV')]);
await h.eventually(() => editor.evaluate(() => window.plimPage.running()), 10000);
await settle(editor);
const editorBox = await editor.evaluate(() => document.getElementById('screen').clientWidth);
const meterEditor = await busyMeter(editor);

const bareContext = await browser.createBrowserContext();
const barePage = await bareContext.newPage();
await barePage.setViewport({ width: 1280, height: 1000 });
const meterBare = await busyMeter(barePage);
async function bareAt(hash) {
  await barePage.goto(`${bare.url}bare.html#${hash}`, { waitUntil: 'load' });
  await barePage.reload({ waitUntil: 'load' });   // a new hash alone would not run bare.js again
  await h.sleep(300);
}
// The bare page does nothing while the editor is measured.
const bareAside = () => barePage.goto('about:blank');

const stretch = () => h.sleep(seconds * 1000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const map = h.readPcx(path.join(source, 'plimgfx', 'map_x180.pcx'));
const york = [];
for (let y = 0; y < map.height; ++y) for (let x = 0; x < map.width; ++x) if (map.pixels[y * map.width + x] === 208) york.push([10 + x, 31 + y]);

// Navigation to the first frame: the editor comes back with the kept save,
// and its first frame is the whole main screen, the last before it goes quiet.
let marks = '';
async function editorLoad() {
  await editor.reload({ waitUntil: 'load' });
  await h.eventually(() => editor.evaluate(() => window.plimPage && window.plimPage.firstFrame()), 10000, 5);
  let last = null;
  for (;;) {
    await h.sleep(300);
    const now = await editor.evaluate(() => window.plimPage.lastFrame());
    if (now === last) break;
    last = now;
  }
  marks = await editor.evaluate(() => [`first present ${window.plimPage.firstFrame().toFixed(0)}`, `presents ${window.plimPage.presents()}`]
    .concat(performance.getEntriesByType('mark').map((m) => `${m.name.replace('plim-', '')} ${m.startTime.toFixed(0)}`))
    .concat(performance.getEntriesByType('resource').map((r) => `${r.name.split('/').pop()} ${r.responseEnd.toFixed(0)}`)).join(', '));
  return last;
}
async function bareLoad(file = 'bare_emscripten.html') {
  await barePage.goto(`${bare.url}${file}`, { waitUntil: 'load' });
  await barePage.reload({ waitUntil: 'load' });
  return h.eventually(() => barePage.evaluate(() => window.firstFrame), 10000, 5);
}

const runs = { idle: [[], []], blink: [[], []], pointer: [[], []], first: [[], []], kept: [] };
let blinkMs = 16;
for (let round = 0; round < rounds; ++round) {
  console.error(`web_bench: round ${round + 1} of ${rounds}`);
  // Idle, on the main screen.
  await bareAside();
  await h.sleep(500);
  runs.idle[0].push(await meterEditor(stretch));
  await bareAt(`mode=idle&width=${editorBox}`);
  runs.idle[1].push(await meterBare(stretch));
  await bareAside();

  // A blinking cursor: York's peasants box.
  await clickAt(editor, ...york[Math.floor(york.length / 2)]);
  await clickAt(editor, 140, 100);
  await editor.mouse.move(5, 5);   // off the screen: only the cursor changes
  await h.sleep(500);
  const blinkPresents = await editor.evaluate(() => window.plimPage.presents());
  let blinkWall = performance.now();
  runs.blink[0].push(await meterEditor(stretch));
  blinkWall = performance.now() - blinkWall;
  const blinks = (await editor.evaluate(() => window.plimPage.presents())) - blinkPresents;
  blinkMs = Math.max(16, Math.round(blinkWall / Math.max(1, blinks)));
  await editor.keyboard.press('Enter');
  await settle(editor);
  await editor.keyboard.press('Escape');
  await settle(editor);
  await bareAt(`mode=blink&ms=${blinkMs}&width=${editorBox}`);
  runs.blink[1].push(await meterBare(stretch));
  await bareAside();

  // The pointer moving, back on the main screen.
  runs.pointer[0].push(await meterEditor(() => movePointer(editor, seconds)));
  await bareAt(`mode=pointer&width=${editorBox}`);
  runs.pointer[1].push(await meterBare(() => movePointer(barePage, seconds)));

  for (let i = 0; i < loadsPerRound; ++i) {
    runs.first[0].push(await editorLoad());
    runs.first[1].push(await bareLoad());
    runs.kept.push(await bareLoad('bare_kept.html'));
  }
}
await context.close();
await bareContext.close();
await browser.close();
await site.close();
await bare.close();

const bench = (measure, value, floor, unit, target) =>
  console.log(['BENCH', `page: ${measure}`, value.toFixed(unit === 'ms' ? 1 : 3), floor.toFixed(unit === 'ms' ? 1 : 3), unit, target].join('\t'));
const percent = (values) => 100 * median(values);
bench('idle main screen, CPU', percent(runs.idle[0]), percent(runs.idle[1]), '%', '+0.5');
bench(`blinking cursor (a change every ${blinkMs} ms), CPU`, percent(runs.blink[0]), percent(runs.blink[1]), '%', 'x1.5');
bench('pointer moving 60/s, CPU', percent(runs.pointer[0]), percent(runs.pointer[1]), '%', 'x1.5');
bench('first frame', median(runs.first[0]), median(runs.first[1]), 'ms', 'x1.2');
bench('bytes loaded', bytes / 1024, 2048, 'KB', 'x1');
console.log(`web benchmark (${smoke ? 'smoke' : `${rounds} rounds of ${seconds} s a stretch`}; screen ${editorBox} px wide)`);
const keptFloor = median(runs.kept);
console.log(`first frame beside a bare page that reads one record and takes one lock first: ${median(runs.first[0]).toFixed(1)} ms ` +
            `against ${keptFloor.toFixed(1)} ms, ${(median(runs.first[0]) / keptFloor).toFixed(2)}x (no target)`);
console.log(`the editor's last load, in ms from navigation: ${marks}`);
process.exit(0);
