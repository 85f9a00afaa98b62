// The web edition in a real browser: Debian's Chromium headless, driven by
// puppeteer-core, on the built site served from the loopback address. Each
// case is a ctest test of its own (tests/web/CMakeLists.txt):
//
//   node web_test.mjs --case NAME --web-build DIR --headless EXE --source DIR --work DIR
//
// Where the desktop program is the reference (the saves written, the files
// extracted, the frames and the console lines), the same steps run through
// plimedit-headless and the bytes must be the same. Every case also checks
// that the page made no network request once it had loaded its own files.
// Exit status 77 (a skip) when the web build or the browser is missing.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import * as h from './harness.mjs';

const SKIP = 77;
const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const k of ['web-build', 'source', 'work', 'headless']) if (options[k]) options[k] = path.resolve(options[k]);
const site = path.join(options['web-build'], 'site');
if (!fs.existsSync(path.join(site, 'index.html')) ||
    !fs.existsSync(path.join(options['web-build'], 'node', 'node_modules', 'puppeteer-core'))) {
  console.log(`skipped: no web build with its test tools in ${options['web-build']} (make web-test-tools)`);
  process.exit(SKIP);
}
if (!fs.existsSync(h.CHROMIUM)) {
  console.log(`skipped: no browser at ${h.CHROMIUM}`);
  process.exit(SKIP);
}
const source = options.source, headlessExe = options.headless;
const work = options.work;
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

// --- steps, the same for the page and for plimedit-headless ---

// Screen points (see tests/system/editor and tests/system/archive for the same spots).
const SPOT = {
  exit: [285, 26], getSounds: [285, 56], pictures: [285, 71],
  extract: [205, 110], view: [205, 100], pictureSave: [205, 115],
  ownerDown: [166, 88], peasants: [140, 100], castle: [140, 115], tOk: [130, 154],
  lancelot: [205, 114], gold: [130, 72], luck: [130, 132], kOk: [130, 166],
};
const TERRITORY = { york: 8, harwich: 12 };

// A point painted in territory t's colour: the middle one of its pixels in reading order.
function territoryPoint(t) {
  const map = h.readPcx(path.join(source, 'plimgfx', 'map_x180.pcx'));
  const points = [];
  for (let y = 0; y < map.height; ++y)
    for (let x = 0; x < map.width; ++x) if (map.pixels[y * map.width + x] === 200 + t) points.push([10 + x, 31 + y]);
  return points[Math.floor(points.length / 2)];
}

const click = (xy) => ({ click: xy });
const key = (name) => ({ key: name });
const type = (text) => ({ type: text });
// Clicks an edit box, empties it, types the text and ends the entry with Enter.
const enter = (xy, text) => [click(xy), ...Array(7).fill(key('backspace')), type(text), key('enter')];

function headlessScript(steps) {
  let s = 'idle 3\n';
  for (const step of steps.flat()) {
    if (step.move) s += `move ${step.move[0]} ${step.move[1]}\nidle 1\n`;
    if (step.click) s += `move ${step.click[0]} ${step.click[1]}\npress\nidle 2\nrelease\nidle 2\n`;
    if (step.key) s += `key ${step.key}\nidle 1\n`;
    if (step.type) s += `type ${step.type}\nidle 1\n`;
    if (step.snap) s += `idle 2\nsnap ${step.snap}\nidle 1\n`;
  }
  return s;
}

const DOM_KEY = { esc: 'Escape', enter: 'Enter', backspace: 'Backspace', f1: 'F1', up: 'ArrowUp', down: 'ArrowDown' };

// Waits until the program has taken in everything sent and waits for input again.
async function settle(page) {
  const ok = await h.eventually(async () => {
    const now = () => page.evaluate(() => !window.plimPage.running() || window.plimPage.settled());
    if (!(await now())) return false;
    await h.sleep(40);
    return now();
  }, 10000, 10);
  if (!ok) {
    const state = await page.evaluate(() => [window.plimPage.running(), window.plimPage.exitStatus(),
                                             document.getElementById('console').textContent]);
    throw new Error(`the program did not come back to a wait (running, status, console: ${JSON.stringify(state)})`);
  }
}

async function playOnPage(page, steps) {
  for (const step of steps.flat()) {
    if (step.move || step.click) {
      const [x, y] = step.move || step.click;
      const at = await h.screenPoint(page, x, y);
      await page.mouse.move(at.x, at.y);
      await settle(page);
      if (step.click) {
        await page.mouse.down();
        await settle(page);
        await page.mouse.up();
        await settle(page);
      }
    }
    if (step.key) {
      await page.keyboard.press(DOM_KEY[step.key]);
      await settle(page);
    }
    if (step.type) {
      for (const c of step.type) {
        await page.keyboard.type(c);
        await settle(page);
      }
    }
  }
}

// --- the page ---

let browser = null, server = null;
const pages = [];

async function newPage(root = site) {
  if (!server || server.root !== root) {
    if (server) await server.close();
    server = await h.serve(root);
    server.root = root;
  }
  if (!browser) browser = await h.launch(h.loadPuppeteer(options['web-build']));
  const context = await browser.createBrowserContext();
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const opened = await h.openPage(context, server.url, downloads, browser);
  opened.downloads = downloads;
  pages.push(opened);
  return opened;
}

async function openSave(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-save')]);
  await chooser.accept([file]);
  await h.eventually(() => page.evaluate(() => !document.getElementById('screen').hidden), 10000);
  await settle(page);
}

async function addGameFiles(page, files) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-game')]);
  await chooser.accept(files);
  await h.eventually(() => page.evaluate((n) => window.plimPage.work.game.size === n, files.length), 10000);
}

async function ended(page) {
  const status = await h.eventually(() => page.evaluate(() => window.plimPage.exitStatus()), 10000);
  return status;
}

// Clicks a button that downloads a file and returns the file's bytes.
async function downloaded(opened, selector, name) {
  const file = path.join(opened.downloads, name);
  fs.rmSync(file, { force: true });
  await opened.page.click(selector);
  const ok = await h.eventually(() => fs.existsSync(file) && !fs.existsSync(file + '.crdownload'), 10000);
  if (!ok) throw new Error(`no download of ${name}`);
  await h.sleep(100);
  return fs.readFileSync(file);
}

// The console panel's lines from the program (not the page's own notes).
function programLines(page) {
  return page.evaluate(() => [...document.querySelectorAll('#console span:not(.note):not(.err)')]
    .map((s) => s.textContent.replace(/\n$/, '')));
}

// The desktop program's console lines, as the page shows them.
function consoleLines(out) {
  const lines = out.replace(/\r/g, '').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// A run of plimedit-headless in a fresh folder holding SAVE (bytes) and the sample game folder.
function desktopRun(name, saveName, saveBytes, steps, { game = true, env = {}, exe = headlessExe } = {}) {
  const folder = path.join(work, 'desktop-' + name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(path.join(folder, 'game'), { recursive: true });
  fs.writeFileSync(path.join(folder, saveName), saveBytes);
  if (game)
    for (const f of fs.readdirSync(path.join(source, 'samples', 'game')))
      fs.copyFileSync(path.join(source, 'samples', 'game', f), path.join(folder, 'game', f));
  // Its history goes into the run's folder, not the home folder.
  const r = h.runHeadless(exe, folder, headlessScript(steps), [saveName, 'game'],
                          { XDG_STATE_HOME: path.join(folder, 'state'), ...env });
  r.folder = folder;
  return r;
}

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  return ok;
}
function sameBytes(a, b, what) {
  if (Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0) return true;
  let first = 0;
  while (first < Math.min(a.length, b.length) && a[first] === b[first]) ++first;
  failures.push(`${what}: ${a.length} bytes against ${b.length}, first difference at ${first}`);
  return false;
}
function sameLines(a, b, what) {
  if (JSON.stringify(a) === JSON.stringify(b)) return true;
  failures.push(`${what}:\n  page:    ${JSON.stringify(a)}\n  desktop: ${JSON.stringify(b)}`);
  return false;
}
function sameScreen(got, want, what) {
  if (Buffer.compare(got, want) === 0) return true;
  let differ = 0;
  for (let i = 0; i < got.length; i += 3)
    if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) ++differ;
  const file = path.join(work, what.replace(/\W+/g, '_') + '-ACTUAL.ppm');
  fs.writeFileSync(file, Buffer.concat([Buffer.from('P6\n320 240\n255\n'), got]));
  failures.push(`${what}: ${differ} pixels differ; the page's screen is ${file}`);
  return false;
}

const SAMPLE = path.join(source, 'samples', 'SAMPLE.SAV');
const GAME_FILES = fs.readdirSync(path.join(source, 'samples', 'game')).map((f) => path.join(source, 'samples', 'game', f));

// --- the cases ---

const cases = {
  // The first frame, with the pointer where the golden frame has it, is the
  // golden main screen; the page's title is the window's.
  async first_frame() {
    const { page } = await newPage();
    await openSave(page, SAMPLE);
    await playOnPage(page, [{ move: [200, 40] }]);
    const golden = h.readPngRgb(path.join(source, 'tests', 'golden', 'editor', 'main_screen.png'));
    sameScreen(await h.screenRgb(page), golden.rgb, 'main screen');
    check(await page.title() === 'SAMPLE.SAV - PLIM Save Game Editor', `title: ${await page.title()}`);
    const size = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return [c.width, c.height, c.clientWidth % 320, c.clientHeight % 240,
              getComputedStyle(c).imageRendering];
    });
    check(size[0] === 320 && size[1] === 240 && size[2] === 0 && size[3] === 0 && size[4] === 'pixelated',
          `the canvas is 320 x 240 at a whole multiple, pixelated: ${size}`);
  },

  // Edits by pointer and keys give the save that the desktop program writes
  // for the same edits, and Download original gives the backup.
  async edits() {
    const york = territoryPoint(TERRITORY.york), harwich = territoryPoint(TERRITORY.harwich);
    const table = [
      { name: 'york', steps: [click(york), enter(SPOT.peasants, '1234'), enter(SPOT.castle, '-7'), click(SPOT.tOk)] },
      { name: 'lancelot', steps: [click(SPOT.lancelot), enter(SPOT.gold, '32000'), enter(SPOT.luck, '12-3'), click(SPOT.kOk)] },
      { name: 'owner', steps: [click(harwich), click(SPOT.ownerDown), click(SPOT.ownerDown), click(SPOT.tOk)] },
    ];
    const sample = fs.readFileSync(SAMPLE);
    for (const c of table) {
      const steps = [...c.steps, key('esc')];
      const desktop = desktopRun(c.name, 'SAMPLE.SAV', sample, steps);
      check(desktop.status === 0, `${c.name}: the desktop run ended with ${desktop.status}: ${desktop.err}`);
      const want = fs.readFileSync(path.join(desktop.folder, 'SAMPLE.SAV'));
      check(Buffer.compare(want, sample) !== 0, `${c.name}: the edit changed the save`);

      const opened = await newPage();
      await openSave(opened.page, SAMPLE);
      await playOnPage(opened.page, steps);
      check(await ended(opened.page) === 0, `${c.name}: the page's run ended with status 0`);
      sameBytes(await downloaded(opened, '#download-save', 'SAMPLE.SAV'), want, `${c.name}: downloaded save`);
      sameBytes(await downloaded(opened, '#download-original', 'SAMPLE.SAV'),
                fs.readFileSync(path.join(desktop.folder, 'SAMPLE.SAV.bak')), `${c.name}: downloaded original`);
      sameLines(await programLines(opened.page), consoleLines(desktop.out), `${c.name}: console`);
    }
  },

  // View shows the picture as the desktop program does; Extract and Save put
  // into the downloads list the files the desktop program writes.
  async extract_and_save() {
    const before = [click(SPOT.getSounds), click(SPOT.extract), key('esc'), click(SPOT.pictures), click(SPOT.view)];
    const after = [key('f1'), click(SPOT.pictureSave), key('esc'), key('esc')];
    const steps = [...before, ...after];
    const desktop = desktopRun('archives', 'SAMPLE.SAV', fs.readFileSync(SAMPLE),
                               [...before, { snap: 'view.png' }, ...after]);
    check(desktop.status === 0, `the desktop run ended with ${desktop.status}`);
    const written = fs.readdirSync(desktop.folder).filter((f) => /\.(WAV|TGA)$/i.test(f)).sort();
    check(written.length === 2, `the desktop run wrote a sound and a picture: ${written}`);

    const opened = await newPage();
    await openSave(opened.page, SAMPLE);
    await addGameFiles(opened.page, GAME_FILES);
    await playOnPage(opened.page, before);
    sameScreen(await h.screenRgb(opened.page), h.readPngRgb(path.join(desktop.folder, 'view.png')).rgb, 'View');
    await playOnPage(opened.page, after);
    check(await ended(opened.page) === 0, 'the page\'s run ended with status 0');
    const listed = await opened.page.evaluate(() => [...document.querySelectorAll('#downloads button')].map((b) => b.dataset.name));
    check(JSON.stringify(listed) === JSON.stringify(written), `downloads listed: ${listed}`);
    for (const name of written)
      sameBytes(await downloaded(opened, `#downloads button[data-name="${name}"]`, name),
                fs.readFileSync(path.join(desktop.folder, name)), `downloaded ${name}`);
  },

  // A file that is not a save: the dialogs show what it holds, OK writes
  // nothing and says so, as on the desktop, frame for frame.
  async not_a_save() {
    const bytes = Buffer.from('These are my notes, not a save game.\n');
    const file = path.join(work, 'NOTES.TXT');
    fs.writeFileSync(file, bytes);
    const york = territoryPoint(TERRITORY.york);
    const steps = [click(york), enter(SPOT.peasants, '55'), click(SPOT.tOk), { move: [200, 40] }];
    const desktop = desktopRun('notes', 'NOTES.TXT', bytes, [...steps, { snap: 'after.png' }, key('esc')]);
    check(desktop.status === 0, `the desktop run ended with ${desktop.status}`);

    const opened = await newPage();
    await openSave(opened.page, file);
    await playOnPage(opened.page, steps);
    sameScreen(await h.screenRgb(opened.page), h.readPngRgb(path.join(desktop.folder, 'after.png')).rgb,
               'after OK on a file too short');
    await playOnPage(opened.page, [key('esc')]);
    check(await ended(opened.page) === 0, 'the page\'s run ended with status 0');
    sameBytes(await downloaded(opened, '#download-save', 'NOTES.TXT'), bytes, 'the file is unchanged');
    sameLines(await programLines(opened.page), consoleLines(desktop.out), 'console');
  },

  // A page built without the map, or without the pointer, stops as the
  // desktop program does without them: its console lines and exit status.
  // The desktop program is a copy installed beside data without the file,
  // so that no other place of its data has it.
  async missing_data() {
    for (const [variant, missing] of [['no-map', 'plimgfx/map_x180.pcx'], ['no-pointer', 'boxgfx/defptr.pcx']]) {
      const prefix = path.join(work, 'prefix-' + variant);
      const data = path.join(prefix, 'share', 'plimedit');
      for (const folder of ['boxgfx', 'plimgfx']) fs.cpSync(path.join(source, folder), path.join(data, folder), { recursive: true });
      fs.rmSync(path.join(data, missing));
      fs.mkdirSync(path.join(prefix, 'bin'), { recursive: true });
      const exe = path.join(prefix, 'bin', path.basename(headlessExe));
      fs.copyFileSync(headlessExe, exe);
      fs.chmodSync(exe, 0o755);
      const desktop = desktopRun(variant, 'SAMPLE.SAV', fs.readFileSync(SAMPLE), [key('esc')],
                                 { exe, env: { PLIMEDIT_DATA: '', XDG_DATA_HOME: prefix } });
      check(desktop.status !== 0, `${variant}: the desktop run failed`);

      const opened = await newPage(path.join(options['web-build'], 'test-sites', variant));
      const [chooser] = await Promise.all([opened.page.waitForFileChooser(), opened.page.click('#open-save')]);
      await chooser.accept([SAMPLE]);
      check(await ended(opened.page) === desktop.status, `${variant}: exit status ${desktop.status}`);
      sameLines(await programLines(opened.page), consoleLines(desktop.out), `${variant}: console`);
      const notice = await opened.page.$eval('#notice-text', (n) => n.textContent);
      check(notice.includes(`exit status ${desktop.status}`), `${variant}: the page says the editor stopped: ${notice}`);
    }
  },

  // A reload in the middle of an edit is a closed window: the page asks
  // first, what OK accepted stays, the open dialog writes nothing, and the
  // save comes back from the browser's storage.
  async reload_mid_edit() {
    const york = territoryPoint(TERRITORY.york);
    const accepted = [click(york), enter(SPOT.peasants, '4321'), click(SPOT.tOk)];
    const open = [click(SPOT.lancelot), click(SPOT.gold), type('77')];
    const sample = fs.readFileSync(SAMPLE);
    const desktop = desktopRun('reload', 'SAMPLE.SAV', sample, [...accepted, ...open]);   // the script ends: a break
    check(desktop.status === 0, `the desktop run ended with ${desktop.status}`);
    const want = fs.readFileSync(path.join(desktop.folder, 'SAMPLE.SAV'));

    const opened = await newPage();
    const { page } = opened;
    await openSave(page, SAMPLE);
    await playOnPage(page, [...accepted, ...open]);
    let asked = false;
    page.on('dialog', async (d) => {
      if (d.type() === 'beforeunload') asked = true;
      await d.accept();
    });
    await opened.reload();
    check(asked, 'the page asked before a reload with changes not downloaded');
    await h.eventually(() => page.evaluate(() => window.plimPage.running()), 10000);
    await settle(page);
    check(await page.title() === 'SAMPLE.SAV - PLIM Save Game Editor', 'the save is back after the reload');
    await playOnPage(page, [key('esc')]);
    check(await ended(page) === 0, 'the run after the reload ended with status 0');
    sameBytes(await downloaded(opened, '#download-save', 'SAMPLE.SAV'), want, 'save after the reload');
    sameBytes(await downloaded(opened, '#download-original', 'SAMPLE.SAV'), sample, 'original after the reload');

    // The history comes back too: one journal, one entry for the edit OK
    // accepted and the line that marks it done, each line's CRC-32 zlib's
    // (the records layer computes its own).
    const history = await page.evaluate(() => [...window.plimPage.work.history].map(([name, bytes]) =>
      [name, String.fromCharCode(...bytes)]));
    check(history.length === 1, `one journal kept: ${history.map(([n]) => n)}`);
    for (const [name, text] of history) {
      const lines = text.split('\n').filter(Boolean).slice(1);
      check(lines.length === 2 && lines[1].startsWith('mark 1 done '),
            `${name}: one entry, marked done: ${JSON.stringify(lines)}`);
      for (const line of lines) {
        const cut = line.lastIndexOf(' ');
        const crc = zlib.crc32(Buffer.from(line.slice(0, cut), 'latin1')).toString(16).padStart(8, '0');
        check(line.slice(cut + 1).toLowerCase() === crc, `${name}: CRC of "${line}" is ${crc}`);
      }
    }
  },

  // The sample opens from its button; an idle main screen then costs next to
  // nothing: no loop spins.
  async idle_cpu() {
    const { page } = await newPage();
    // The sample that comes with the page.
    await page.click('#sample');
    await h.eventually(() => page.evaluate(() => window.plimPage.running()), 10000);
    await settle(page);
    check(await page.title() === 'SAMPLE.SAV - PLIM Save Game Editor', `the sample is open: ${await page.title()}`);
    check(await page.evaluate(() => window.plimPage.work.game.size) === 4, 'the sample game files are in');
    await playOnPage(page, [{ move: [200, 40] }]);
    await h.sleep(500);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const before = await busy(), start = Date.now();
    await h.sleep(3000);
    const share = (await busy() - before) / ((Date.now() - start) / 1000);
    // The benchmark holds the real bound against a bare page; this catches a spinning loop.
    check(share < 0.05, `idle main screen: ${(share * 100).toFixed(2)}% of a core`);
  },
};

// --- the run ---

const name = options.case;
if (!cases[name]) {
  console.error(`unknown case ${name}; cases: ${Object.keys(cases).join(' ')}`);
  process.exit(2);
}
try {
  await cases[name]();
} catch (e) {
  failures.push(`${e.stack || e}`);
} finally {
  for (const p of pages) {
    const late = p.seen.filter((r) => r.afterReady && /^(https?|wss?|ftp):/.test(r.url));
    check(late.length === 0, `network requests after load: ${late.map((r) => r.url).join(' ')}`);
    const errors = p.seen.filter((r) => r.error);
    check(errors.length === 0, `page errors: ${errors.map((r) => r.url).join(' ')}`);
  }
  if (browser) await browser.close();
  if (server) await server.close();
}
if (failures.length) {
  console.log(`${name}: FAILED\n` + failures.map((f) => '  ' + f).join('\n'));
  process.exit(1);
}
console.log(`${name}: passed`);
