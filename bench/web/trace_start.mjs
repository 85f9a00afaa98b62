// Where the page's start goes: the editor's page reloaded (the save kept
// from the last visit) under the browser's tracing, and the renderer main
// thread's work up to the first frame summed by kind, beside the bare
// emscripten page's. A tool for reading, not a benchmark: it prints the
// largest kinds of work and each page's first-frame time.
//
//   node trace_start.mjs --web-build DIR [--loads N]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const args = process.argv.slice(2);
const webBuild = path.resolve(args[args.indexOf('--web-build') + 1] || 'build-web');
const loads = args.includes('--loads') ? Number(args[args.indexOf('--loads') + 1]) : 3;
const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const site = await h.serve(path.join(webBuild, 'site'));
const bare = await h.serve(path.join(webBuild, 'bench-site'));
const browser = await h.launch(h.loadPuppeteer(webBuild));
const categories = ['devtools.timeline', 'v8', 'v8.wasm', 'disabled-by-default-v8.compile', 'blink', 'loading'];

// The main thread's complete events, from navigation to the first frame,
// summed by name (nested time counted once, in the innermost event).
function summarise(file, until) {
  const events = JSON.parse(fs.readFileSync(file, 'utf8')).traceEvents;
  const nav = events.find((e) => e.name === 'navigationStart' || e.name === 'NavigationTiming');
  const mains = events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain');
  const totals = new Map();
  for (const main of mains) {
    const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.dur)
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const start = nav ? nav.ts : own.length ? own[0].ts : 0;
    const end = start + until * 1000;
    const stack = [];
    for (const e of own) {
      if (e.ts < start || e.ts > end) continue;
      while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
      if (stack.length) {
        const parent = stack[stack.length - 1];
        totals.set(parent.name, (totals.get(parent.name) || 0) - Math.min(e.dur, parent.ts + parent.dur - e.ts));
      }
      totals.set(e.name, (totals.get(e.name) || 0) + e.dur);
      stack.push(e);
    }
  }
  return [...totals].filter(([, v]) => v > 100).sort((a, b) => b[1] - a[1]).slice(0, 14)
    .map(([name, v]) => `  ${(v / 1000).toFixed(2).padStart(6)} ms  ${name}`).join('\n');
}

const context = await browser.createBrowserContext();
const editor = await context.newPage();
// Open save answers through the file input, as the browser tests have it.
await editor.evaluateOnNewDocument(() => { window.showOpenFilePicker = undefined; });
await editor.goto(site.url, { waitUntil: 'load' });
await editor.waitForFunction(() => document.body.dataset.ready === '1');
const [chooser] = await Promise.all([editor.waitForFileChooser(), editor.click('#open-save')]);
await chooser.accept([path.join(source, 'samples', 'SAMPLE.SAV')]);
await h.eventually(() => editor.evaluate(() => window.plimPage.running()), 10000);
await h.sleep(1000);
const barePage = await browser.newPage();
await barePage.goto(`${bare.url}bare_emscripten.html`, { waitUntil: 'load' });

const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'plimtrace-')), 'trace.json');
for (let i = 0; i < loads; ++i) {
  await editor.tracing.start({ path: file, categories });
  await editor.reload({ waitUntil: 'load' });
  const first = await h.eventually(() => editor.evaluate(() => window.plimPage && window.plimPage.firstFrame()), 10000, 5);
  await h.sleep(300);
  await editor.tracing.stop();
  const marks = await editor.evaluate(() => performance.getEntriesByType('mark').map((m) => `${m.name.replace('plim-', '')} ${m.startTime.toFixed(1)}`)
    .concat(performance.getEntriesByType('resource').map((r) => `${r.name.split('/').pop()} ${r.responseEnd.toFixed(1)}`)).join(', '));
  console.log(`editor: first frame ${first.toFixed(1)} ms; ${marks}\n${summarise(file, first)}`);
  await barePage.tracing.start({ path: file, categories });
  await barePage.reload({ waitUntil: 'load' });
  const bareFirst = await h.eventually(() => barePage.evaluate(() => window.firstFrame), 10000, 5);
  await h.sleep(300);
  await barePage.tracing.stop();
  console.log(`bare: first frame ${bareFirst.toFixed(1)} ms\n${summarise(file, bareFirst)}`);
}
fs.rmSync(path.dirname(file), { recursive: true, force: true });
await browser.close();
await site.close();
await bare.close();
