// Two builds of the site side by side: the first frame of a reload of each
// (the save kept from the last visit), in browser contexts of their own,
// their loads interleaved with each other and with the bare emscripten
// page's, round after round. A tool for reading, not a benchmark: a change to
// the page's start moves its first frame by a few milliseconds, while one
// page moves by as much from one run to the next, so only builds measured
// side by side, in the same minutes, tell the change from the machine.
//
//   node compare_sites.mjs --web-build DIR SITE_A SITE_B [--rounds N]
//
// SITE_A and SITE_B are site folders (copies of DIR/site); DIR gives the
// bare page and the browser driver. Prints each site's median first frame,
// its ratio to the bare page's, and the medians of its marks.
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const webBuild = path.resolve(option('--web-build', 'build-web'));
const rounds = Number(option('--rounds', 12));
const sites = args.filter((a, i) => !a.startsWith('--') && !['--web-build', '--rounds'].includes(args[i - 1]));
const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
if (sites.length !== 2 || !sites.every((s) => fs.existsSync(path.join(s, 'index.html')))) {
  console.error('usage: compare_sites.mjs --web-build DIR SITE_A SITE_B [--rounds N]');
  process.exit(2);
}

const bare = await h.serve(path.join(webBuild, 'bench-site'));
const browser = await h.launch(h.loadPuppeteer(webBuild));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A site's page with the sample save opened once, so that reloads bring it back.
async function open(folder) {
  const site = await h.serve(path.resolve(folder));
  const page = await (await browser.createBrowserContext()).newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(site.url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  await (await page.$('#save-input')).uploadFile(path.join(source, 'samples', 'SAMPLE.SAV'));
  await h.eventually(() => page.evaluate(() => window.plimPage.running()), 10000);
  await h.sleep(1000);
  return { folder, site, page, frames: [], marks: {} };
}

// The first frame is the last before the page goes quiet, as the benchmark has it.
async function load(one) {
  await one.page.reload({ waitUntil: 'load' });
  await h.eventually(() => one.page.evaluate(() => window.plimPage && window.plimPage.firstFrame()), 10000, 5);
  let last = null;
  for (;;) {
    await h.sleep(150);
    const now = await one.page.evaluate(() => window.plimPage.lastFrame());
    if (now === last) break;
    last = now;
  }
  one.frames.push(last);
  const marks = await one.page.evaluate(() => performance.getEntriesByType('mark').map((m) => [m.name.replace('plim-', ''), m.startTime]));
  for (const [name, at] of marks) (one.marks[name] ||= []).push(at);
}

const [a, b] = [await open(sites[0]), await open(sites[1])];
const barePage = await (await browser.createBrowserContext()).newPage();
await barePage.setViewport({ width: 1280, height: 1000 });
const bareFrames = [];
for (let round = 0; round < rounds; ++round) {
  // Each goes first every other round.
  for (const one of round % 2 ? [a, b] : [b, a]) await load(one);
  await barePage.goto(`${bare.url}bare_emscripten.html`, { waitUntil: 'load' });
  await barePage.reload({ waitUntil: 'load' });
  bareFrames.push(await h.eventually(() => barePage.evaluate(() => window.firstFrame), 10000, 5));
}
const floor = median(bareFrames);
for (const one of [a, b]) {
  const marks = Object.entries(one.marks).map(([name, at]) => `${name} ${median(at).toFixed(1)}`).join(', ');
  console.log(`${one.folder}: ${median(one.frames).toFixed(1)} ms, ${(median(one.frames) / floor).toFixed(2)}x the bare page's; marks: ${marks}`);
}
console.log(`bare page: ${floor.toFixed(1)} ms (${rounds} rounds)`);
await browser.close();
await bare.close();
process.exit(0);
