// The web edition's page: brings the save and the game's files into the
// program's in-memory file system, runs the program as `plimedit SAVE game`
// (one run for each save opened, as on the desktop), hands the web backend
// (platform/backends/web/host_web.cpp) the canvas and the input, and takes out what the
// program writes: the save, its backup, extracted sounds and TGA pictures.
// The work is kept in IndexedDB, so a reload brings the same save back.
// After its own files are loaded the page makes no network request.
'use strict';

(() => {
  const W = 320, H = 240;
  // The backend's event kinds and modifier bits (platform/backends/web/host_web.cpp).
  const EVENT = { POINTER: 1, BUTTON: 2, KEY: 3, BREAK: 4 };
  const MOD = { ALT: 1, CTRL: 2, NUM_LOCK: 4 };
  const POINTER_ONE = 1 << 20;
  const WORK = '/work', GAME = '/work/game';
  // Where the program keeps a save's history (its journal): under the home
  // folder the program's environment names.
  const STATE = '/home/web_user/.local/state/plimedit';
  const GAME_FILE = /^(plim\.snd|plim_dat\..*)$/i;
  const DB_NAME = 'plimedit', DB_STORE = 'work';

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });

  // What the page holds: the save as last written, its backup, the bytes as
  // first opened, the game's files and the program's outputs.
  const work = {
    saveName: null,
    save: null,
    backup: null,
    original: null,
    dirty: false,          // written since the last Download save
    game: new Map(),       // name -> bytes
    outputs: new Map(),    // name -> bytes
    history: new Map(),    // the journal's files: name -> bytes
  };
  let lastStatus = null;   // the exit status of the last run that ended
  let runningFS = null;    // the running program's file system
  let presents = 0, firstFrame = null, lastFrame = null;   // for the benchmark
  const waits = { input: 0 };
  let compiled = null;     // the program's WebAssembly.Module, fetched once
  let run = null;          // the program running now

  // --- the console panel ---

  let scrolling = false;
  function consoleLine(text, kind) {
    const line = document.createElement('span');
    if (kind) line.className = kind;
    line.textContent = text.replace(/\r/g, '') + '\n';
    const panel = $('console');
    panel.append(line);
    // Once a frame, not a layout for every line.
    if (scrolling) return;
    scrolling = true;
    requestAnimationFrame(() => {
      scrolling = false;
      panel.scrollTop = panel.scrollHeight;
    });
  }

  // --- the screen's size: whole multiples, letterboxed in the stage ---

  // From the stage's size as the observer reports it, so that no layout is forced.
  function fitScreen(w, h) {
    let scale = Math.floor(Math.min(w / W, h / H));
    let cw = W * scale, ch = H * scale;
    if (scale < 1) {   // smaller than the screen itself: keep its shape
      const s = Math.min(w / W, h / H);
      cw = Math.max(1, Math.floor(W * s));
      ch = Math.max(1, Math.floor(H * s));
    }
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
  }
  new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    fitScreen(box.width, box.height);
  }).observe($('stage'));

  // --- the backend's side of a run ---

  class Bridge {
    constructor() {
      this.queue = [];
      this.wake = null;
      this.waiting = 0;   // in a sleep
    }
    // True while the program sleeps with nothing queued:
    // it has taken in everything sent so far (tests and the benchmark wait for this).
    get settled() { return this.waiting > 0 && this.queue.length === 0; }
    push(kind, a = 0, b = 0, c = 0, name = '') {
      this.queue.push({ kind, a, b, c, name });
      if (this.wake) this.wake();
    }
    nextEvent() { return this.queue.shift(); }
    waitInput(ms) {
      ++waits.input;
      if (this.queue.length) return Promise.resolve();
      ++this.waiting;
      return new Promise((resolve) => {
        const done = () => { clearTimeout(timer); this.wake = null; --this.waiting; resolve(); };
        const timer = setTimeout(done, ms);
        this.wake = done;
      });
    }
    open() {
      performance.mark('plim-screen');
      canvas.hidden = false;
      $('notice').hidden = true;
      // After the first frame: focusing lays the page out.
      setTimeout(() => canvas.focus(), 0);
    }
    close() {}
    ended(status) { if (this.onEnd) this.onEnd(status); }
    title(text) { document.title = text; }
    present(heap, address, x, y, w, h) {
      ++presents;
      lastFrame = performance.now();
      if (firstFrame === null) {
        firstFrame = lastFrame;
        performance.mark('plim-first-frame');
      }
      // Only the changed rectangle travels to the canvas, row by row.
      const rect = context.createImageData(w, h);
      for (let row = 0; row < h; ++row) {
        const from = address + ((y + row) * W + x) * 4;
        rect.data.set(heap.subarray(from, from + w * 4), row * w * 4);
      }
      context.putImageData(rect, x, y);
    }
  }

  function pointerEvent(event) {
    if (!run) return;
    const box = canvas.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    const fx = (event.clientX - box.left) / box.width, fy = (event.clientY - box.top) / box.height;
    run.bridge.push(EVENT.POINTER, Math.round(fx * POINTER_ONE), Math.round(fy * POINTER_ONE));
  }
  const BUTTONS = { 0: 0, 2: 1 };   // left, right
  canvas.addEventListener('pointermove', (event) => {
    for (const e of event.getCoalescedEvents ? event.getCoalescedEvents() : [event]) pointerEvent(e);
  });
  canvas.addEventListener('pointerdown', (event) => {
    canvas.focus();
    if (!(event.button in BUTTONS) || !run) return;
    canvas.setPointerCapture(event.pointerId);
    pointerEvent(event);
    run.bridge.push(EVENT.BUTTON, BUTTONS[event.button], 1);
    event.preventDefault();
  });
  canvas.addEventListener('pointerup', (event) => {
    if (!(event.button in BUTTONS) || !run) return;
    pointerEvent(event);
    run.bridge.push(EVENT.BUTTON, BUTTONS[event.button], 0);
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('keydown', (event) => {
    if (!run) return;
    if (event.key === 'Tab' && event.shiftKey) return;   // the way out of the screen
    if (event.metaKey) return;
    let mods = 0;
    if (event.altKey) mods |= MOD.ALT;
    if (event.ctrlKey) mods |= MOD.CTRL;
    if (event.getModifierState && event.getModifierState('NumLock')) mods |= MOD.NUM_LOCK;
    run.bridge.push(EVENT.KEY, mods, 0, 0, event.key);
    // The browser keeps its own Ctrl and Alt combinations (reload, close tab...).
    if (!event.ctrlKey && !event.altKey) event.preventDefault();
  });

  // --- the program's files ---

  function savePath() { return `${WORK}/${work.saveName}`; }

  // Lays the work into a run's file system and watches what the program writes there.
  function layFiles(FS) {
    FS.mkdir(WORK);
    FS.mkdir(GAME);
    for (const [name, bytes] of work.outputs) FS.writeFile(`${WORK}/${name}`, bytes);
    for (const [name, bytes] of work.game) FS.writeFile(`${GAME}/${name}`, bytes);
    FS.writeFile(savePath(), work.save);
    if (work.backup) FS.writeFile(savePath() + '.bak', work.backup);
    FS.mkdirTree(STATE);
    for (const [name, bytes] of work.history) FS.writeFile(`${STATE}/${name}`, bytes, { mode: 0o600 });
    FS.chdir(WORK);
    runningFS = FS;

    const path = savePath();
    const write = FS.write, rename = FS.rename;
    FS.write = function (stream, ...rest) {
      const n = write.call(this, stream, ...rest);
      if (stream.path === path && n > 0) saveWritten(FS);
      return n;
    };
    FS.rename = function (from, to) {
      rename.call(this, from, to);
      fileWritten(FS, to);
    };
  }

  let saveTaken = false;
  function saveWritten(FS) {
    if (FS !== runningFS) return;   // a run that has been let go
    setDirty(true);
    if (saveTaken) return;
    saveTaken = true;
    // Once the program yields: a record is written whole before that.
    setTimeout(() => {
      saveTaken = false;
      if (FS !== runningFS) return;
      try { work.save = FS.readFile(savePath()); } catch (e) { return; }
      takeHistory(FS);
      updateButtons();
      keep();
    }, 0);
  }

  // The journal is written before each record: it is taken with the save.
  function takeHistory(FS) {
    let names;
    try { names = FS.readdir(STATE).filter((n) => n !== '.' && n !== '..'); } catch (e) { return; }
    work.history.clear();
    for (const name of names) {
      try { work.history.set(name, FS.readFile(`${STATE}/${name}`)); } catch (e) { /* not a file */ }
    }
  }

  function fileWritten(FS, path) {
    if (FS !== runningFS) return;
    const full = path.startsWith('/') ? path : `${FS.cwd()}/${path}`;
    let bytes;
    try { bytes = FS.readFile(full); } catch (e) { return; }
    const slash = full.lastIndexOf('/');
    const folder = full.slice(0, slash), name = full.slice(slash + 1);
    if (full === savePath() + '.bak') {
      work.backup = bytes;
    } else if (full === savePath()) {
      work.save = bytes;
      setDirty(true);
    } else if (folder === WORK) {
      work.outputs.set(name, bytes);
      showDownloads();
    } else if (folder === STATE) {
      takeHistory(FS);
    } else {
      return;
    }
    updateButtons();
    keep();
  }

  // --- downloads ---

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function showDownloads() {
    const list = $('downloads');
    list.replaceChildren();
    for (const [name, bytes] of [...work.outputs].sort()) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'link';
      button.textContent = name;
      button.dataset.name = name;
      button.addEventListener('click', () => download(name, work.outputs.get(name)));
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = ` ${bytes.length.toLocaleString('en')} bytes`;
      item.append(button, size);
      list.append(item);
    }
    $('no-downloads').hidden = work.outputs.size > 0;
    const names = [...work.game.keys()].sort();
    $('game-files').textContent = names.length ? `Game files: ${names.join(', ')}` : 'No game files added.';
  }

  function updateButtons() {
    const open = work.save !== null;
    $('download-save').disabled = !open;
    $('download-original').disabled = !open;
    $('close-save').disabled = !open;
  }

  $('download-save').addEventListener('click', () => {
    if (!work.save) return;
    download(work.saveName, work.save);
    setDirty(false);
    keep();
  });
  $('download-original').addEventListener('click', () => {
    if (work.save) download(work.saveName, work.backup || work.original);
  });

  // --- keeping the work in IndexedDB ---

  let db = null;   // opened by boot.js

  let keeping = Promise.resolve();
  function keep() {
    if (!db) return keeping;
    const record = work.save === null ? null : {
      saveName: work.saveName, save: work.save, backup: work.backup, original: work.original,
      dirty: work.dirty, game: [...work.game], outputs: [...work.outputs], history: [...work.history],
    };
    keeping = keeping.then(() => new Promise((resolve) => {
      const tx = db.transaction(DB_STORE, 'readwrite');
      if (record) tx.objectStore(DB_STORE).put(record, 'current');
      else tx.objectStore(DB_STORE).delete('current');
      tx.oncomplete = tx.onerror = tx.onabort = () => resolve();
    }));
    return keeping;
  }

  // Only while there are changes not yet downloaded: a page that listens for
  // beforeunload makes every navigation away from it wait for the listener.
  function askBeforeLeaving(event) {
    event.preventDefault();
    event.returnValue = '';
  }
  function setDirty(dirty) {
    work.dirty = dirty;
    if (dirty) window.addEventListener('beforeunload', askBeforeLeaving);
    else window.removeEventListener('beforeunload', askBeforeLeaving);
  }

  // --- runs of the program ---

  function showNotice(text, again) {
    canvas.hidden = true;
    $('notice').hidden = false;
    $('notice-text').textContent = text;
    $('again').hidden = !again;
  }

  async function startRun() {
    await stopRun();
    const bridge = new Bridge();
    let ended;
    const exited = new Promise((resolve) => { ended = resolve; });
    const thisRun = { bridge, exited, status: null };
    run = thisRun;
    performance.mark('plim-run');
    consoleLine(`plimedit ${work.saveName} game`, 'note');
    document.title = 'PLIM Save Game Editor';
    const finish = (status) => {
      if (thisRun.status !== null) return;
      thisRun.status = status;
      lastStatus = status;
      // The save as the program leaves it, whatever write is still to be taken.
      if (runningFS && work.saveName !== null) {
        try { work.save = runningFS.readFile(savePath()); } catch (e) { /* never laid */ }
        takeHistory(runningFS);
        keep();
      }
      runningFS = null;
      if (run === thisRun) {
        run = null;
        showNotice(status === 0 ? 'The editor has closed. Download the save, or edit it again.'
                                : `The editor stopped (exit status ${status}); the console says why.`, true);
        document.title = 'PLIM Save Game Editor';
      }
      ended(status);
    };
    bridge.onEnd = finish;
    createPlimedit({
      arguments: [work.saveName, 'game'],
      plim: bridge,
      print: (text) => consoleLine(text),
      printErr: (text) => consoleLine(text, 'err'),
      // At once, from the compiled module: no wait for another task.
      instantiateWasm(imports, ready) {
        ready(new WebAssembly.Instance(compiled, imports));
        return {};
      },
      preRun: [(module) => layFiles(module.FS)],
      onExit: finish,
      onAbort: () => finish(-1),
    });
    return thisRun;
  }

  // Asks the program to stop, as when its window closes: open dialogs write nothing.
  async function stopRun() {
    const current = run;
    if (!current) return;
    current.bridge.push(EVENT.BREAK);
    await current.exited;
    run = null;
  }

  // The work becomes this save (null: none), with no outputs, no backup and
  // no history yet: another file under the same name is another save, and
  // its history starts afresh.
  async function takeSave(name, bytes) {
    work.saveName = name;
    work.save = bytes;
    work.original = bytes;
    work.backup = null;
    setDirty(false);
    work.outputs.clear();
    work.history.clear();
    updateButtons();
    showDownloads();
    await keep();
  }

  async function openSave(name, bytes) {
    await stopRun();
    await takeSave(name, bytes);
    await startRun();
  }

  async function addGameFiles(files) {
    const taken = [];
    for (const file of files) {
      if (!GAME_FILE.test(file.name)) continue;
      const bytes = new Uint8Array(await file.arrayBuffer());
      work.game.set(file.name, bytes);
      taken.push(file.name);
      // A running program reads its game folder when a tool opens: it finds them there.
      layGameFile(file.name);
    }
    if (taken.length) {
      consoleLine(`Game files added: ${taken.join(', ')}`, 'note');
    } else if (files.length) {
      consoleLine('None of those is a game file (PLIM.SND, PLIM_DAT.*).', 'note');
    }
    showDownloads();
    keep();
  }

  function layGameFile(name) {
    if (!runningFS) return;
    try { runningFS.writeFile(`${GAME}/${name}`, work.game.get(name)); } catch (e) { /* the run has ended */ }
  }

  // --- bringing files in ---

  async function takeFiles(files) {
    const game = files.filter((f) => GAME_FILE.test(f.name));
    const others = files.filter((f) => !GAME_FILE.test(f.name));
    if (game.length) await addGameFiles(game);
    if (others.length) {
      if (others.length > 1) consoleLine(`Several saves at once: ${others[0].name} is opened.`, 'note');
      if (!confirmLeave()) return;
      await openSave(others[0].name, new Uint8Array(await others[0].arrayBuffer()));
    }
  }

  function confirmLeave() {
    return !work.dirty || window.confirm('The save has changes you have not downloaded. Open another one anyway?');
  }

  function pick(input, handle) {
    input.addEventListener('change', async () => {
      const files = [...input.files];
      input.value = '';
      await handle(files);
    });
  }
  $('open-save').addEventListener('click', () => $('save-input').click());
  $('open-game').addEventListener('click', () => $('game-input').click());
  $('open-folder').addEventListener('click', () => $('folder-input').click());
  pick($('save-input'), async (files) => {
    if (files.length && confirmLeave()) await openSave(files[0].name, new Uint8Array(await files[0].arrayBuffer()));
  });
  pick($('game-input'), addGameFiles);
  pick($('folder-input'), addGameFiles);

  $('sample').addEventListener('click', async () => {
    if (!confirmLeave()) return;
    const sample = await window.plimBoot.sample;
    for (const [name, bytes] of sample) {
      const file = name.replace(/^game\//, '');
      if (name.startsWith('game/') && GAME_FILE.test(file)) work.game.set(file, bytes);
    }
    const save = [...sample.keys()].find((name) => !name.includes('/'));
    if (save) await openSave(save, sample.get(save));
  });

  $('again').addEventListener('click', () => { if (work.save) startRun(); });
  $('close-save').addEventListener('click', async () => {
    if (!confirmLeave()) return;
    await stopRun();
    await takeSave(null, null);
    document.title = 'PLIM Save Game Editor';
    showNotice('No save is open yet. Choose Open save… or drop a save file onto this page.', false);
  });

  // Dropped files, or a dropped folder (its files, at any depth).
  function entryFiles(entry) {
    return new Promise((resolve) => {
      if (entry.isFile) return entry.file((f) => resolve([f]), () => resolve([]));
      if (!entry.isDirectory) return resolve([]);
      const reader = entry.createReader(), all = [];
      const more = () => reader.readEntries(async (entries) => {
        if (!entries.length) return resolve((await Promise.all(all.map(entryFiles))).flat());
        all.push(...entries);
        more();
      }, () => resolve([]));
      more();
    });
  }
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    $('stage').classList.add('dropping');
  });
  document.addEventListener('dragleave', () => $('stage').classList.remove('dropping'));
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    $('stage').classList.remove('dropping');
    const items = [...(event.dataTransfer.items || [])];
    let files;
    if (items.length && items[0].webkitGetAsEntry) {
      const entries = items.map((i) => i.webkitGetAsEntry()).filter(Boolean);
      files = (await Promise.all(entries.map(entryFiles))).flat();
    } else {
      files = [...event.dataTransfer.files];
    }
    await takeFiles(files);
  });

  // --- start-up ---

  async function start() {
    // boot.js has begun the program's compile and the read of the kept work.
    compiled = await window.plimBoot.compiled;
    performance.mark('plim-compiled');

    let saved;
    ({ db, saved } = await window.plimBoot.kept);
    performance.mark('plim-restored');
    if (saved && saved.save) {
      const k = saved;
      Object.assign(work, {
        saveName: k.saveName, save: k.save, backup: k.backup, original: k.original,
        dirty: k.dirty, game: new Map(k.game), outputs: new Map(k.outputs), history: new Map(k.history || []),
      });
      setDirty(k.dirty);
      consoleLine(`Brought back ${k.saveName} from the last visit.`, 'note');
      updateButtons();
      showDownloads();
      await startRun();
    } else {
      showDownloads();
    }
    $('sample').disabled = (await window.plimBoot.sample).size === 0;
    // Everything is loaded: from here on the page reaches no server at all.
    const policy = document.createElement('meta');
    policy.httpEquiv = 'Content-Security-Policy';
    policy.content = "connect-src 'none'";
    document.head.append(policy);
    document.body.dataset.ready = '1';
  }

  // For tests and the benchmark: the state of the run, read-only.
  window.plimPage = {
    running: () => run !== null,
    settled: () => run !== null && run.bridge.settled,
    presents: () => presents,
    waits: () => ({ ...waits }),
    firstFrame: () => firstFrame,
    lastFrame: () => lastFrame,
    exitStatus: () => (run ? null : lastStatus),
    work,
  };

  start();
})();
