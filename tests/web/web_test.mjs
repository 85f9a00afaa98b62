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
import { spawnSync } from 'node:child_process';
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

async function newPage(root = site, pageOptions = {}) {
  if (!server || server.root !== root) {
    if (server) await server.close();
    server = await h.serve(root);
    server.root = root;
  }
  if (!browser) browser = await h.launch(h.loadPuppeteer(options['web-build']));
  const context = await browser.createBrowserContext();
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const opened = await h.openPage(context, server.url, downloads, pageOptions);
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
  const near = (x) => Buffer.from(x).subarray(first & ~7, (first & ~7) + 16).toString('hex');
  failures.push(`${what}: ${a.length} bytes against ${b.length}, first difference at ${first} (${near(a)} against ${near(b)})`);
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

// Drops files (name -> bytes) onto the page, as a drop of several files does.
async function dropFiles(page, files) {
  const list = [...files].map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, data] of list) {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name, { lastModified: 0 }));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, list);
}

// Records the page's downloads (the name it gives and the bytes) in place
// of the browser's, which may rename a file whose name it dislikes.
async function recordDownloads(page) {
  await page.evaluate(() => {
    window.plimDownloads = [];
    const blobs = new Map(), made = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = made(blob);
      blobs.set(url, blob);
      return url;
    };
    HTMLAnchorElement.prototype.click = function () {
      const name = this.download;
      blobs.get(this.href).arrayBuffer().then((b) => window.plimDownloads.push([name, [...new Uint8Array(b)]]));
    };
  });
}
async function lastDownload(page) {
  const got = await h.eventually(() => page.evaluate(() => window.plimDownloads.length > 0 && window.plimDownloads.at(-1)));
  if (!got) throw new Error('no download');
  await page.evaluate(() => { window.plimDownloads.length = 0; });
  return { name: got[0], bytes: Buffer.from(got[1]) };
}

async function waitRunning(page, title) {
  const ok = await h.eventually(() => page.evaluate((t) => window.plimPage.running() && document.title === t, title), 15000);
  if (!ok) throw new Error(`no run titled ${title}: ${await page.title()}`);
  await settle(page);
}

const lineText = (page, id) => page.evaluate((id) => {
  const e = document.getElementById(id);
  return e.hidden ? '' : (e.querySelector('.text') || e).textContent.replace(/\s+/g, ' ').trim();
}, id);
const savedBytes = async (page) => Buffer.from(await page.evaluate(() => [...window.plimPage.work.save]));

// Accepts every dialog the page opens; counts the ones asking before leaving.
function acceptDialogs(page) {
  const asked = { beforeunload: 0, confirm: 0 };
  page.on('dialog', async (d) => {
    asked[d.type()] = (asked[d.type()] || 0) + 1;
    await d.accept();
  });
  return asked;
}

// The desktop program's save after steps on the sample.
function desktopSave(name, steps) {
  const run = desktopRun(name, 'SAMPLE.SAV', fs.readFileSync(SAMPLE), [...steps, key('esc')]);
  check(run.status === 0, `${name}: the desktop run ended with ${run.status}: ${run.err}`);
  return fs.readFileSync(path.join(run.folder, 'SAMPLE.SAV'));
}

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
    const history = await page.evaluate(() => [...window.plimPage.work.history].filter(([name]) => name.endsWith('.journal'))
      .map(([name, bytes]) => [name, String.fromCharCode(...bytes)]));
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
  // Two pages on one save: the second shows it read-only and says so; "Use
  // it here" moves it there with the first page's last write; once both are
  // closed, the kept save holds every write of both.
  async two_tabs() {
    const york = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const lancelot = [click(SPOT.lancelot), enter(SPOT.gold, '32000'), click(SPOT.kOk)];
    const owner = [click(territoryPoint(TERRITORY.harwich)), click(SPOT.ownerDown), click(SPOT.tOk)];
    const firstOnly = desktopSave('first-tab', [...york, ...lancelot]);
    const want = desktopSave('two-tabs', [...york, ...lancelot, ...owner]);

    const first = await newPage();
    const a = first.page;
    acceptDialogs(a);
    await openSave(a, SAMPLE);
    await playOnPage(a, york);
    const context = a.browserContext();
    const second = await h.openPage(context, server.url, null);
    pages.push(second);
    const b = second.page;
    acceptDialogs(b);
    await h.eventually(() => b.evaluate(() => window.plimPage.readOnly() && window.plimPage.running()), 10000);
    check(/SAMPLE\.SAV is open in another tab/.test(await lineText(b, 'elsewhere-line')),
          `the second page says the save is open elsewhere: ${await lineText(b, 'elsewhere-line')}`);
    // The page in front is the one played on: a page behind has its timers slowed.
    await a.bringToFront();
    await playOnPage(a, lancelot);
    await b.bringToFront();
    await b.click('#use-here');
    await h.eventually(() => b.evaluate(() => !window.plimPage.readOnly() && window.plimPage.running()), 10000);
    await settle(b);
    check(/Open in another tab/.test(await a.$eval('#notice-text', (n) => n.textContent)),
          'the first page says the save is open in another tab');
    check(!(await a.evaluate(() => window.plimPage.running())), 'the first page has stopped');
    sameBytes(await savedBytes(b), firstOnly, 'the second page has the first one\'s last write');
    await playOnPage(b, owner);
    sameBytes(await savedBytes(b), want, 'the save after the edits of both pages');

    await a.close({ runBeforeUnload: false });
    await b.close({ runBeforeUnload: false });
    const third = await h.openPage(context, server.url, null);
    pages.push(third);
    await h.eventually(() => third.page.evaluate(() => window.plimPage.running()), 10000);
    sameBytes(await savedBytes(third.page), want, 'the kept save holds every write');
  },

  // With the origin's storage full, a write of the kept work fails: the page
  // says so, asks before leaving, and after a reload says the save it
  // brought back is older than the last change.
  async storage_full() {
    const york = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const lancelot = [click(SPOT.lancelot), enter(SPOT.gold, '32000'), click(SPOT.kOk)];
    const kept = desktopSave('kept', york);
    const opened = await newPage(site, {
      before: async (page) => {
        const cdp = await page.createCDPSession();
        await cdp.send('Storage.overrideQuotaForOrigin', { origin: server.url.replace(/\/$/, ''), quotaSize: 300 * 1024 });
      },
    });
    const { page } = opened;
    const asked = acceptDialogs(page);
    await openSave(page, SAMPLE);
    await playOnPage(page, york);
    await h.sleep(300);
    check(await lineText(page, 'storage-line') === '', 'no warning while the work is kept');
    // What is left of the quota goes to another database.
    const filled = await page.evaluate(async () => {
      const db = await new Promise((resolve, reject) => {
        const r = indexedDB.open('filler', 1);
        r.onupgradeneeded = () => r.result.createObjectStore('f');
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
      let n = 0;
      for (const size of [65536, 8192, 1024, 128]) {
        for (;;) {
          const ok = await new Promise((resolve) => {
            const tx = db.transaction('f', 'readwrite');
            tx.objectStore('f').put(new Uint8Array(size).fill(n & 255), n++);
            tx.oncomplete = () => resolve(true);
            tx.onabort = () => resolve(false);
          });
          if (!ok) break;
        }
      }
      return n;
    });
    check(filled > 0, 'the storage was filled');
    await playOnPage(page, lancelot);
    const warning = await h.eventually(() => lineText(page, 'storage-line'), 5000);
    check(/not kept in this browser: storage is full\. Download the save to keep them\./.test(warning),
          `the page says the changes are not kept: ${warning}`);
    check(await lineText(page, 'changed') === 'changed - not downloaded', 'the save is marked not downloaded');
    await opened.reload();
    check(asked.beforeunload === 1, 'the page asked before leaving');
    await h.eventually(() => page.evaluate(() => window.plimPage.running()), 10000);
    sameBytes(await savedBytes(page), kept, 'the save brought back is the one last kept');
    check(/older than your last change/.test(await lineText(page, 'older-line')),
          `the page says the save is older: ${await lineText(page, 'older-line')}`);
  },

  // Download original gives the bytes first opened, after reloads and the
  // edits of several runs, each of which made its own backup.
  async original_after_reloads() {
    const opened = await newPage();
    const { page } = opened;
    acceptDialogs(page);
    await openSave(page, SAMPLE);
    for (const [t, value] of [[TERRITORY.york, '11'], [TERRITORY.harwich, '22'], [TERRITORY.york, '33']]) {
      await playOnPage(page, [click(territoryPoint(t)), enter(SPOT.peasants, value), click(SPOT.tOk)]);
      await opened.reload();
      await h.eventually(() => page.evaluate(() => window.plimPage.running()), 10000);
      await settle(page);
    }
    sameBytes(await downloaded(opened, '#download-original', 'SAMPLE.SAV'), fs.readFileSync(SAMPLE), 'original');
  },

  // A folder's files dropped with a save open: the game files (by name and
  // structure, whatever their case) are added, the saves among the rest
  // (by content: one named like a picture too) are offered, the others are
  // counted, and the open save stays.
  async folder_drop() {
    const sample = fs.readFileSync(SAMPLE);
    const game = path.join(source, 'samples', 'game');
    const other = Buffer.from(sample);
    other[250] ^= 1;
    const exe = Buffer.alloc(2000);
    exe.write('MZ', 0, 'latin1');
    exe[2] = 0x90;   // a DOS program's header: the last page's length, pages, paragraphs
    exe[4] = 4;
    exe[8] = 2;
    const files = new Map([
      ['plim.snd', fs.readFileSync(path.join(game, 'PLIM.SND'))],
      ...['000', '001', '002'].map((n) => [`PLIM_DAT.${n}`, fs.readFileSync(path.join(game, `PLIM_DAT.${n}`))]),
      ['PLIM_DAT.SAV', other],
      ['SAVE1.SAV', sample],
      ['README.TXT', Buffer.from('PLIM, the game of knights.\r\n'.repeat(60))],
      ['PLIM.EXE', exe],
      ['PLIM.CFG', Buffer.from([1, 2, 3, 4])],
    ]);
    const gameFile = path.join(work, 'GAME1.SAV');
    fs.copyFileSync(SAMPLE, gameFile);
    const { page } = await newPage();
    acceptDialogs(page);
    await openSave(page, gameFile);
    await dropFiles(page, files);
    await h.eventually(() => page.evaluate(() => !document.getElementById('saves-panel').hidden), 10000);
    const names = await page.evaluate(() => [...window.plimPage.work.game.keys()].sort());
    check(JSON.stringify(names) === JSON.stringify(['PLIM.SND', 'PLIM_DAT.000', 'PLIM_DAT.001', 'PLIM_DAT.002']),
          `the game files are added: ${names}`);
    const offered = await page.evaluate(() => [...document.querySelectorAll('#saves button')].map((b) => b.dataset.name));
    check(JSON.stringify(offered) === JSON.stringify(['PLIM_DAT.SAV', 'SAVE1.SAV']), `the saves are offered: ${offered}`);
    check(await page.title() === 'GAME1.SAV - PLIM Save Game Editor' && await page.evaluate(() => window.plimPage.running()),
          `the open save stays: ${await page.title()}`);
    const notes = await page.evaluate(() => document.getElementById('console').textContent);
    check(notes.includes('3 other files ignored'), 'one line counts the other files');
    await page.click('#saves button[data-name="PLIM_DAT.SAV"]');
    await waitRunning(page, 'PLIM_DAT.SAV - PLIM Save Game Editor');
    sameBytes(await savedBytes(page), other, 'the save chosen is open');
  },

  // The page's copy of the program's not-a-save rule, kind by kind, and the
  // game's files by name and structure: saves with odd values stay saves.
  async save_kinds() {
    const sample = fs.readFileSync(SAMPLE);
    const game = path.join(source, 'samples', 'game');
    const sized = (head, length = 1024) => {
      const b = Buffer.alloc(length, 0x11);
      Buffer.from(head).copy(b);
      return b;
    };
    const tga = Buffer.alloc(18 + 4 * 4 * 3);
    tga[2] = 2; tga[12] = 4; tga[14] = 4; tga[16] = 24;
    const bmp = sized('BM');
    bmp.writeUInt32LE(bmp.length, 2);
    bmp.writeUInt32LE(0, 6);
    const distinct = Buffer.from(Array.from({ length: 1024 }, (_, i) => (i * 7 + 128) & 255));
    const table = [
      ['SAMPLE.SAV', sample, 'save'],
      ['ODD.SAV', distinct, 'save'],
      ['BM.SAV', sized('BMx'), 'save'],                       // "BM" without a bitmap's length
      ['MZ.SAV', sized('MZorgan'), 'save'],                    // "MZ" without a program's header
      ['PLIM_DAT.SAV', sample, 'save'],
      ['X.PNG', sized([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), 'picture'],
      ['X.GIF', sized('GIF89a'), 'picture'],
      ['X.JPG', sized([0xFF, 0xD8, 0xFF, 0xE0]), 'picture'],
      ['X.PCX', sized([0x0A, 5, 1, 8, 0, 0, 0, 0, 10, 0, 10, 0]), 'picture'],
      ['X.BMP', bmp, 'picture'],
      ['X.TGA', tga, 'picture'],
      ['X.ZIP', sized([0x50, 0x4B, 3, 4]), 'archive'],
      ['X.GZ', sized([0x1F, 0x8B, 8]), 'archive'],
      ['x.elf', sized([0x7F, 0x45, 0x4C, 0x46]), 'program'],
      ['X.EXE', sized([0x4D, 0x5A, 0x90, 0, 4, 0, 0, 0, 2, 0]), 'program'],
      ['run.sh', sized('#!/bin/sh\n'), 'program'],
      ['SHORT.SAV', sample.subarray(0, 927), 'length'],
      ['LONG.SAV', Buffer.concat([sample, Buffer.alloc(4096 - 1024 + 1)]), 'length'],
      ['README.TXT', Buffer.from('A knight rides north.\r\n'.repeat(50)), 'text'],
      ['NOTES.TXT', Buffer.from('Château, épée, ½ — notes of a campaign.\n'.repeat(30)), 'text'],
      ['plim.snd', fs.readFileSync(path.join(game, 'PLIM.SND')), 'game'],
      ['PLIM_DAT.001', fs.readFileSync(path.join(game, 'PLIM_DAT.001')), 'game'],
      ['plim_dat.abc', fs.readFileSync(path.join(game, 'PLIM_DAT.000')), 'game'],
      ['PLIM.SND', sample, 'save'],                             // the name alone makes no game file
    ];
    const { page } = await newPage();
    const saves = [];
    for (const [name, bytes, want] of table) {
      const got = await page.evaluate((name, data) => window.plimPage.fileKind(name, Uint8Array.from(atob(data), (c) => c.charCodeAt(0))),
                                      name, Buffer.from(bytes).toString('base64'));
      check(got === want, `${name}: ${got}, not ${want}`);
      if (got === 'save') saves.push(name);
    }
    // The program's own copy of the rule lists the same files as saves.
    const folder = path.join(work, 'kinds');
    fs.mkdirSync(folder, { recursive: true });
    for (const [name, bytes] of table) fs.writeFileSync(path.join(folder, name), bytes);
    const plimtool = path.join(path.dirname(headlessExe), 'plimtool');
    const listed = spawnSync(plimtool, ['list', '--json', folder], { encoding: 'utf8' });
    check(listed.status === 0, `plimtool list: ${listed.status} ${listed.stderr}`);
    if (listed.status === 0) {
      const names = JSON.parse(listed.stdout).map((e) => e.name).sort();
      check(JSON.stringify(names) === JSON.stringify(saves.sort()),
            `plimtool list and the page agree on the saves:\n  plimtool: ${names}\n  page:     ${saves}`);
    }
  },

  // An open before the program has loaded (a slow link) waits for it; a run
  // that cannot start says why and leaves the save that was open; the next
  // open works.
  async not_ready_then_failed_start() {
    const opened = await newPage(site, {
      waitUntil: 'domcontentloaded',
      before: async (page) => {
        const cdp = await page.createCDPSession();
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions',
                       { offline: false, latency: 100, downloadThroughput: 48 * 1024, uploadThroughput: 48 * 1024 });
        page.slowLink = cdp;
        // The program itself comes last, whatever the link gives the page's scripts.
        await page.setRequestInterception(true);
        page.on('request', (request) => {
          if (request.url().endsWith('.wasm')) setTimeout(() => request.continue(), 2000);
          else request.continue();
        });
      },
    });
    const { page } = opened;
    acceptDialogs(page);
    await h.eventually(() => page.evaluate(() => !!window.plimPage), 30000, 20);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-save')]);
    await chooser.accept([SAMPLE]);
    // The choice reaches the page a moment after the chooser closes: wait for
    // the notice to change, not merely for it to say something.
    const notice = () => page.$eval('#notice-text', (n) => n.textContent);
    const early = (await h.eventually(async () => (await notice()) === 'Loading...', 5000)) ? 'Loading...' : await notice();
    check(early === 'Loading...', `the notice says the page is loading: ${early}`);
    await page.slowLink.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await waitRunning(page, 'SAMPLE.SAV - PLIM Save Game Editor');
    await page.waitForFunction(() => document.body.dataset.ready === '1');
    opened.setReady();

    const gameFile = path.join(work, 'GAME1.SAV');
    fs.copyFileSync(SAMPLE, gameFile);
    await page.evaluate(() => {
      const real = WebAssembly.Instance;
      WebAssembly.Instance = function () {
        WebAssembly.Instance = real;
        throw new RangeError('out of memory for a test');
      };
    });
    const [again] = await Promise.all([page.waitForFileChooser(), page.click('#open-save')]);
    await again.accept([gameFile]);
    const problem = await h.eventually(() => lineText(page, 'problem-line'), 10000);
    check(/GAME1\.SAV could not be opened: out of memory for a test/.test(problem), `the failure is said: ${problem}`);
    await waitRunning(page, 'SAMPLE.SAV - PLIM Save Game Editor');
    check(await page.evaluate(() => window.plimPage.work.saveName) === 'SAMPLE.SAV', 'the save open before is open again');
    await openSave(page, gameFile);
    await waitRunning(page, 'GAME1.SAV - PLIM Save Game Editor');
  },

  // Save names that look like options, paths or hidden files each open and
  // edit as any other; the download keeps the player's name.
  async save_names() {
    const york = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const want = desktopSave('names', york);
    const sample = fs.readFileSync(SAMPLE);
    for (const name of ['--help', '-x.SAV', '../x.sav', '.hidden']) {
      const { page } = await newPage();
      await recordDownloads(page);
      await dropFiles(page, new Map([[name, sample]]));
      const opened = await h.eventually(() => page.evaluate(() => window.plimPage.running() &&
                                                              document.getElementById('screen').hidden === false), 10000);
      if (!check(opened, `${name}: opened`)) continue;
      await settle(page);
      await playOnPage(page, york);
      await page.click('#download-save');
      const got = await lastDownload(page);
      check(got.name === name, `${name}: the download is named ${got.name}`);
      sameBytes(got.bytes, want, `${name}: the edited save`);
    }
  },

  // Ctrl+Z undoes and Ctrl+Shift+Z redoes, as on the desktop: the same save
  // and the same frame.
  async redo_keys() {
    const york = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const desktop = desktopRun('redo', 'SAMPLE.SAV', fs.readFileSync(SAMPLE),
                               [...york, { move: [200, 40] }, key('ctrl+z'), key('ctrl+shift+z'), { snap: 'redone.png' }, key('esc')]);
    check(desktop.status === 0, `the desktop run ended with ${desktop.status}`);
    const { page } = await newPage();
    await openSave(page, SAMPLE);
    await playOnPage(page, [...york, { move: [200, 40] }]);
    for (const shift of [false, true]) {
      await page.keyboard.down('Control');
      if (shift) await page.keyboard.down('Shift');
      await page.keyboard.press('KeyZ');
      if (shift) await page.keyboard.up('Shift');
      await page.keyboard.up('Control');
      await settle(page);
    }
    await h.sleep(100);
    sameScreen(await h.screenRgb(page), h.readPngRgb(path.join(desktop.folder, 'redone.png')).rgb, 'after the redo');
    sameBytes(await savedBytes(page), fs.readFileSync(path.join(desktop.folder, 'SAMPLE.SAV')), 'the save after the redo');
  },

  // The player's own file (here a file of the origin's private file system,
  // the same handle a picker gives): each write goes into it, as the desktop
  // program writes it, after a reload too; a write that fails is said and
  // the save stays in the page.
  async in_place() {
    const york = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const lancelot = [click(SPOT.lancelot), enter(SPOT.gold, '32000'), click(SPOT.kOk)];
    const owner = [click(territoryPoint(TERRITORY.harwich)), click(SPOT.ownerDown), click(SPOT.tOk)];
    const afterYork = desktopSave('york', york), afterLancelot = desktopSave('york-lancelot', [...york, ...lancelot]);
    const afterOwner = desktopSave('all', [...york, ...lancelot, ...owner]);
    const sample = [...fs.readFileSync(SAMPLE)];
    const opened = await newPage();
    const { page } = opened;
    acceptDialogs(page);
    await page.evaluate(async (bytes) => {
      const root = await navigator.storage.getDirectory();
      const handle = await root.getFileHandle('SAVE1.SAV', { create: true });
      const out = await handle.createWritable();
      await out.write(new Uint8Array(bytes));
      await out.close();
      await window.plimPage.openHandle(handle);
    }, sample);
    await waitRunning(page, 'SAVE1.SAV - PLIM Save Game Editor');
    const fileBytes = async () => Buffer.from(await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const file = await (await root.getFileHandle('SAVE1.SAV')).getFile();
      return [...new Uint8Array(await file.arrayBuffer())];
    }));
    await playOnPage(page, york);
    const said = await h.eventually(() => lineText(page, 'file-line'), 5000);
    check(said === 'Saved to SAVE1.SAV', `the page says where it wrote: ${said}`);
    sameBytes(await fileBytes(), afterYork, 'the file after York');
    check(await lineText(page, 'changed') === '', 'no mark of changes not downloaded');

    await opened.reload();
    await waitRunning(page, 'SAVE1.SAV - PLIM Save Game Editor');
    await playOnPage(page, lancelot);
    await h.eventually(async () => Buffer.compare(await fileBytes(), afterLancelot) === 0, 5000);
    sameBytes(await fileBytes(), afterLancelot, 'the file after a reload and Lancelot');

    // The file goes; the next write cannot reach it.
    await page.evaluate(() => window.plimPage.work.handle.remove ? window.plimPage.work.handle.remove()
                                                                 : navigator.storage.getDirectory().then((r) => r.removeEntry('SAVE1.SAV')));
    await page.evaluate(() => navigator.storage.getDirectory().then((root) => root.getDirectoryHandle('SAVE1.SAV', { create: true })));
    await playOnPage(page, owner);
    const failed = await h.eventually(async () => { const t = await lineText(page, 'file-line'); return /^Could not write/.test(t) && t; }, 5000);
    check(/^Could not write SAVE1\.SAV .*the save stays in this page/.test(failed || ''), `the failed write is said: ${failed}`);
    sameBytes(await savedBytes(page), afterOwner, 'the page keeps the save');
    check(await lineText(page, 'changed') === 'changed - not downloaded', 'the save is marked not downloaded');
  },

  // After one visit the page works with no network: the server gone and the
  // browser offline, a reload loads it, brings back the kept save and edits
  // it. The sample is never fetched unasked.
  async offline() {
    const york = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const want = desktopSave('offline', york);
    const opened = await newPage();
    const { page } = opened;
    acceptDialogs(page);
    const controlled = await h.eventually(() => page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      return !!navigator.serviceWorker.controller;
    }), 15000);
    check(controlled, 'the service worker controls the page');
    await openSave(page, SAMPLE);
    check(!opened.seen.some((r) => r.url.includes('/sample/')), 'the sample was not fetched');
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await server.close();
    server = null;
    await opened.reload();
    await waitRunning(page, 'SAMPLE.SAV - PLIM Save Game Editor');
    await playOnPage(page, york);
    sameBytes(await savedBytes(page), want, 'the save edited offline');
  },

  // A phone, upright and turned: the screen at the largest whole multiple of
  // device pixels that fits, its box no taller than it; a tap on an edit box
  // gives the hidden field the focus, and digits typed there reach the box.
  async phone() {
    const steps = [click(territoryPoint(TERRITORY.york)), enter(SPOT.peasants, '1234'), click(SPOT.tOk)];
    const want = desktopSave('phone', steps);
    const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    const { page } = await newPage(site, { before: (p) => p.setViewport(phone) });
    await openSave(page, SAMPLE);
    for (const viewport of [phone, { ...phone, width: 844, height: 390, isLandscape: true }]) {
      await page.setViewport(viewport);
      await h.sleep(300);
      const fit = await page.evaluate(() => {
        const c = document.getElementById('screen'), stage = document.getElementById('stage');
        const r = c.getBoundingClientRect();
        return { w: r.width * devicePixelRatio, h: r.height * devicePixelRatio, box: stage.getBoundingClientRect().height,
                 css: r.height, room: stage.clientWidth * devicePixelRatio, tall: innerHeight * devicePixelRatio };
      });
      const k = Math.round(fit.w / 320);
      const what = `${viewport.width} x ${viewport.height}`;
      check(k >= 1 && Math.abs(fit.w - 320 * k) < 0.5 && Math.abs(fit.h - 240 * k) < 0.5,
            `${what}: a whole multiple of device pixels: ${fit.w} x ${fit.h}`);
      check(320 * (k + 1) > fit.room || 240 * (k + 1) > fit.tall, `${what}: the largest that fits: ${k} (${JSON.stringify(fit)})`);
      check(fit.box <= fit.css + 0.5, `${what}: the box (${fit.box}) no taller than the screen (${fit.css})`);
    }
    await page.setViewport(phone);
    await h.sleep(300);
    const tap = async (xy) => {
      const at = await h.screenPoint(page, xy[0], xy[1]);
      await page.touchscreen.tap(at.x, at.y);
      await settle(page);
    };
    await tap(territoryPoint(TERRITORY.york));
    await tap(SPOT.peasants);
    check(await page.evaluate(() => document.activeElement && document.activeElement.id === 'typing'),
          'the hidden field has the focus');
    for (let i = 0; i < 7; ++i) {
      await page.keyboard.press('Backspace');
      await settle(page);
    }
    for (const c of '1234') {
      await page.keyboard.type(c);
      await settle(page);
    }
    await page.keyboard.press('Enter');
    await settle(page);
    await tap(SPOT.tOk);
    sameBytes(await savedBytes(page), want, 'the save edited by touch and the hidden field');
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
    // The sample is the one thing the page fetches once loaded, when asked for.
    const late = p.seen.filter((r) => r.afterReady && /^(https?|wss?|ftp):/.test(r.url) && !/\/sample\//.test(r.url));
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
