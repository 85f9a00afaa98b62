// The web benchmark (make bench): the editor's page beside bare pages of the
// same canvas, in Debian's Chromium headless, as ratios in one run.
//
//   node web_bench.mjs [--smoke] --web-build DIR
//
//   idle         the page's CPU on the idle main screen, against a bare page
//                showing one frame: within 0.5% of a core of it
//   blinking     an edit box's blinking cursor, against a bare page drawing
//                as many changes of a cursor: within 2x its CPU
//   pointer      the pointer moved over the screen, against a bare page
//                drawing a pointer for each move: within 2x its CPU
//   first frame  navigation to the first frame (the save kept from the last
//                visit), against a bare emscripten page: within 1.5x
//   bytes        everything the page loads: under 2 MB
//
// CPU is the renderer's main-thread busy time (the browser's TaskDuration
// metric) over a stretch of wall time; times are the middle of seven loads,
// each a reload (a player coming back), served with no caching.
// Prints one table; exits 1 when a target is missed. --smoke runs every step
// briefly and checks no target. BENCH_SECONDS sets each CPU stretch (default 5).
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const args = process.argv.slice(2);
const smoke = args.includes('--smoke');
const webBuild = path.resolve(args[args.indexOf('--web-build') + 1] || 'build-web');
const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const seconds = smoke ? 0.5 : Number(process.env.BENCH_SECONDS || 5);
const loads = smoke ? 1 : 7;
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
await editor.goto(site.url, { waitUntil: 'load' });
await editor.waitForFunction(() => document.body.dataset.ready === '1');
const [chooser] = await Promise.all([editor.waitForFileChooser(), editor.click('#open-save')]);
await chooser.accept([path.join(source, 'samples', 'SAMPLE.SAV')]);
await h.eventually(() => editor.evaluate(() => window.plimPage.running()), 10000);
await settle(editor);
const editorBox = await editor.evaluate(() => document.getElementById('screen').clientWidth);
const meterEditor = await busyMeter(editor);

const rows = [];
function row(name, editorValue, bareValue, shown, ok, target) {
  rows.push({ name, editorValue, bareValue, shown, ok: smoke || ok, target });
}
const stretch = () => h.sleep(seconds * 1000);
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The editor first, alone in the browser; then the bare pages, alone.
// Idle, on the main screen.
await h.sleep(500);
const idleEditor = await meterEditor(stretch);

// A blinking cursor: York's peasants box.
const map = h.readPcx(path.join(source, 'plimgfx', 'map_x180.pcx'));
const york = [];
for (let y = 0; y < map.height; ++y) for (let x = 0; x < map.width; ++x) if (map.pixels[y * map.width + x] === 208) york.push([10 + x, 31 + y]);
await clickAt(editor, ...york[Math.floor(york.length / 2)]);
await clickAt(editor, 140, 100);
await editor.mouse.move(5, 5);   // off the screen: only the cursor changes
await h.sleep(500);
const blinkPresents = await editor.evaluate(() => window.plimPage.presents());
let blinkWall = performance.now();
const blinkEditor = await meterEditor(stretch);
blinkWall = performance.now() - blinkWall;
const blinks = (await editor.evaluate(() => window.plimPage.presents())) - blinkPresents;
const blinkMs = Math.max(16, Math.round(blinkWall / Math.max(1, blinks)));

// The pointer moving, back on the main screen.
await editor.keyboard.press('Enter');
await settle(editor);
await editor.keyboard.press('Escape');
await settle(editor);
const pointerEditor = await meterEditor(() => movePointer(editor, seconds));

// Navigation to the first frame: the editor comes back with the kept save.
const firstEditor = [];
let bytes = 0, marks = '';
for (let i = 0; i < loads; ++i) {
  await editor.reload({ waitUntil: 'load' });
  await h.eventually(() => editor.evaluate(() => window.plimPage && window.plimPage.firstFrame()), 10000, 5);
  // The whole main screen: the last frame before the page goes quiet.
  let last = null;
  for (;;) {
    await h.sleep(300);
    const now = await editor.evaluate(() => window.plimPage.lastFrame());
    if (now === last) break;
    last = now;
  }
  firstEditor.push(last);
  marks = await editor.evaluate(() => [`first present ${window.plimPage.firstFrame().toFixed(0)}`, `presents ${window.plimPage.presents()}`]
    .concat(performance.getEntriesByType('mark').map((m) => `${m.name.replace('plim-', '')} ${m.startTime.toFixed(0)}`))
    .concat(performance.getEntriesByType('resource').map((r) => `${r.name.split('/').pop()} ${r.responseEnd.toFixed(0)}`)).join(', '));
  bytes = await editor.evaluate(() => performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
    .reduce((sum, e) => sum + e.transferSize, 0));
}
await context.close();

const barePage = await browser.newPage();
await barePage.setViewport({ width: 1280, height: 1000 });
const meterBare = await busyMeter(barePage);
async function bareAt(hash) {
  await barePage.goto(`${bare.url}bare.html#${hash}`, { waitUntil: 'load' });
  await barePage.reload({ waitUntil: 'load' });   // a new hash alone would not run bare.js again
  await h.sleep(300);
}
await bareAt(`mode=idle&width=${editorBox}`);
const idleBare = await meterBare(stretch);
await bareAt(`mode=blink&ms=${blinkMs}&width=${editorBox}`);
const blinkBare = await meterBare(stretch);
await bareAt(`mode=pointer&width=${editorBox}`);
const pointerBare = await meterBare(() => movePointer(barePage, seconds));
// Reloaded as the editor is.
const firstBare = [];
await barePage.goto(`${bare.url}bare_emscripten.html`, { waitUntil: 'load' });
for (let i = 0; i < loads; ++i) {
  await barePage.reload({ waitUntil: 'load' });
  firstBare.push(await h.eventually(() => barePage.evaluate(() => window.firstFrame), 10000, 5));
}

row('idle main screen', idleEditor, idleBare, `+${((idleEditor - idleBare) * 100).toFixed(2)}% core`,
    idleEditor - idleBare <= 0.005, 'within 0.5% of a core');
row(`blinking cursor`, blinkEditor, blinkBare, `${(blinkEditor / blinkBare).toFixed(2)}x`,
    blinkEditor <= 2 * blinkBare, `within 2x (a change every ${blinkMs} ms)`);
row('pointer moving', pointerEditor, pointerBare, `${(pointerEditor / pointerBare).toFixed(2)}x`,
    pointerEditor <= 2 * pointerBare, 'within 2x (60 moves/s)');
const fe = median(firstEditor), fb = median(firstBare);
row('first frame (ms)', fe, fb, `${(fe / fb).toFixed(2)}x`, fe <= 1.5 * fb, 'within 1.5x');
row('bytes loaded', bytes, 2 * 1024 * 1024, `${(bytes / 1024).toFixed(0)} KB`, bytes > 0 && bytes < 2 * 1024 * 1024, 'under 2 MB');

await browser.close();
await site.close();
await bare.close();

const number = (v) => (v < 10 ? v.toFixed(4) : v.toFixed(0));
console.log(`web benchmark (${smoke ? 'smoke, no targets' : `${seconds} s a stretch`}; screen ${editorBox} px wide; CPU in cores)`);
console.log('measure              editor      bare        ratio         target');
for (const r of rows)
  console.log(`${r.name.padEnd(20)} ${number(r.editorValue).padStart(10)}  ${number(r.bareValue).padStart(10)}  ${r.shown.padEnd(12)}  ${r.target}${r.ok ? '' : '  MISSED'}`);
console.log(`the editor's last load, in ms from navigation: ${marks}`);
process.exit(rows.every((r) => r.ok) ? 0 : 1);
