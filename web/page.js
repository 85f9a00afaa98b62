// The web edition's page: brings the save and the game's files into the
// program's in-memory file system, runs the program as `plimedit -- SAVE game`
// (one run for each save opened, as on the desktop), hands the web backend
// (platform/backends/web/host_web.cpp) the canvas and the input, and takes
// out what the program writes: the save, its backup, extracted sounds and TGA
// pictures.
//
// The work is kept in IndexedDB, one record a save, so that a reload brings
// the same save back; a Web Lock on the record lets one tab at a time edit it,
// and a BroadcastChannel tells the others when it changed. Where the browser
// can write the player's own file (the File System Access API), every write
// of the program goes back into it. After its own files are loaded the page
// reaches no server, but for the sample when it is asked for.
'use strict';

(() => {
  const W = 320, H = 240;
  // The numbers shared with the backend, written here by the build from
  // platform/backends/web/web_protocol.h.
  const PROTOCOL = /*@PLIM_WEB_PROTOCOL@*/ {};
  const { EVENT, MOD, ENTRY, POINTER_ONE } = PROTOCOL;
  const WORK = '/work', GAME = '/work/game';
  // Where the program keeps its state (each save's history, the list of
  // recent saves): under the home folder the program's environment names.
  const STATE = '/home/web_user/.local/state/plimedit';
  const DB_STORE = 'work', LAST = 'last';
  const TITLE = 'PLIM Save Game Editor';

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });

  // What the page holds: the save as last written, its backup, the bytes as
  // first opened, the game's files and the program's outputs. The record's
  // id names it in IndexedDB and in its lock; gen counts the writes of it.
  const work = {
    id: null,
    saveName: null,        // the player's name for it, as downloads give it
    save: null,
    backup: null,
    original: null,
    dirty: false,          // changed since the last download or write to the file itself
    handle: null,          // the player's own file, where the browser can write it
    gen: 0,
    game: new Map(),       // name -> bytes
    outputs: new Map(),    // name -> bytes
    history: new Map(),    // the journal's files: name -> bytes
  };
  let lastStatus = null;   // the exit status of the last run that ended
  let runningFS = null;    // the running program's file system
  let presents = 0, firstFrame = null, lastFrame = null;   // for the benchmark
  const waits = { input: 0 };
  let run = null;          // the program running now
  let readOnly = false;    // the save is open in another tab: shown, not edited
  let lastPointer = 'mouse';

  // --- the console panel and the lines of state ---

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

  function line(id, text) {
    const element = $(id);
    if (text) element.querySelector('.text').textContent = text;
    element.hidden = !text;
  }

  function showState() {
    $('save-name').textContent = work.saveName === null ? 'No save open' : work.saveName;
    $('changed').hidden = !(work.save !== null && work.dirty);
    const open = work.save !== null;
    $('download-save').disabled = !open;
    $('download-original').disabled = !open;
    $('close-save').disabled = !open;
  }

  // --- the screen's size: whole multiples of device pixels ---

  // The largest whole multiple of device pixels that fits the stage's width
  // and the window's height below the stage's top (the whole window when
  // that leaves less than one multiple, as on a phone turned sideways); the
  // stage is as tall as the screen it holds.
  let wasShort = false;
  function fitScreen() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth;
    const top = stage.getBoundingClientRect().top + window.scrollY;
    // A short window (a phone turned sideways) gives the screen its whole
    // height; the page scrolls to it.
    const short = window.innerHeight < 500 && window.innerWidth > window.innerHeight;
    const height = short ? window.innerHeight : Math.max(window.innerHeight - top - 40, H / ratio);
    let scale = Math.floor(Math.min(width * ratio / W, height * ratio / H));
    let cw, ch;
    if (scale >= 1) {
      cw = W * scale / ratio;
      ch = H * scale / ratio;
    } else {   // smaller than the screen itself: keep its shape
      const s = Math.min(width / W, height / H);
      cw = Math.max(1, Math.floor(W * s));
      ch = Math.max(1, Math.floor(H * s));
      scale = 0;
    }
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    stage.style.height = canvas.hidden ? '' : ch + 'px';
    stage.style.minHeight = canvas.hidden ? '' : '0';
    if (short && !canvas.hidden && !wasShort) stage.scrollIntoView({ block: 'start' });
    wasShort = short;
    canvas.dataset.scale = scale;
  }
  new ResizeObserver(() => fitScreen()).observe($('stage'));
  window.addEventListener('resize', fitScreen);

  // --- the backend's side of a run ---

  class Bridge {
    constructor(onOpen) {
      this.queue = [];
      this.wake = null;
      this.waiting = 0;   // in a sleep
      this.onOpen = onOpen;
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
      // Sized before the frame is painted, but not laid out before the
      // program's first present.
      requestAnimationFrame(fitScreen);
      if (this.onOpen) this.onOpen();
      // After the first frame: focusing lays the page out.
      if (!readOnly) setTimeout(() => canvas.focus(), 0);
    }
    close() {}
    ended(status) { if (this.onEnd) this.onEnd(status); }
    title(text) { document.title = text; }
    textEntry(kind) {
      const typing = $('typing');
      if (kind !== ENTRY.NONE && lastPointer !== 'mouse' && !readOnly) {
        typing.inputMode = kind === ENTRY.NUMBER ? 'numeric' : 'text';
        typing.focus({ preventScroll: true });
      } else if (kind === ENTRY.NONE && document.activeElement === typing) {
        canvas.focus({ preventScroll: true });
      }
    }
    present(heap, address, x, y, w, h) {
      ++presents;
      lastFrame = performance.now();
      if (firstFrame === null) {
        firstFrame = lastFrame;
        performance.mark('plim-first-frame');
      }
      // Only the changed rectangle travels to the canvas: rows as wide as
      // the screen straight from the program's memory, others row by row.
      if (x === 0 && w === W) {
        const from = address + y * W * 4;
        context.putImageData(new ImageData(new Uint8ClampedArray(heap.buffer, from, w * h * 4), w, h), 0, y);
        return;
      }
      const rect = context.createImageData(w, h);
      for (let row = 0; row < h; ++row) {
        const from = address + ((y + row) * W + x) * 4;
        rect.data.set(heap.subarray(from, from + w * 4), row * w * 4);
      }
      context.putImageData(rect, x, y);
    }
  }

  const editing = () => run && !readOnly;
  function pointerEvent(event) {
    if (!editing()) return;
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
    lastPointer = event.pointerType || 'mouse';
    canvas.focus({ preventScroll: true });
    if (!(event.button in BUTTONS) || !editing()) return;
    canvas.setPointerCapture(event.pointerId);
    pointerEvent(event);
    run.bridge.push(EVENT.BUTTON, BUTTONS[event.button], 1);
    event.preventDefault();
  });
  canvas.addEventListener('pointerup', (event) => {
    if (!(event.button in BUTTONS) || !editing()) return;
    pointerEvent(event);
    run.bridge.push(EVENT.BUTTON, BUTTONS[event.button], 0);
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // A key with the modifiers held, for the screen and for the hidden field.
  function keyDown(event) {
    if (!editing()) return;
    if (event.key === 'Tab' && event.shiftKey && !event.ctrlKey) return;   // the way out of the screen
    if (event.metaKey || event.key === 'Unidentified' || event.key === 'Process') return;
    let mods = 0;
    if (event.altKey) mods |= MOD.ALT;
    if (event.ctrlKey) mods |= MOD.CTRL;
    if (event.shiftKey) mods |= MOD.SHIFT;
    if (event.getModifierState && event.getModifierState('NumLock')) mods |= MOD.NUM_LOCK;
    run.bridge.push(EVENT.KEY, mods, 0, 0, event.key);
    // The browser keeps its own Ctrl and Alt combinations (reload, close tab...).
    if (!event.ctrlKey && !event.altKey) event.preventDefault();
  }
  canvas.addEventListener('keydown', keyDown);
  // The hidden field that brings up a phone's keyboard for an edit box: its
  // keys go to the program, and so does text a keyboard types without keys.
  const typing = $('typing');
  typing.addEventListener('keydown', keyDown);
  typing.addEventListener('input', () => {
    if (editing()) for (const c of typing.value) run.bridge.push(EVENT.KEY, 0, 0, 0, c);
    typing.value = '';
  });

  // --- the program's files ---

  // The name the save has in the program's file system: never a path, an
  // option, a hidden file or the game's folder. Downloads keep the player's.
  function programName(name) {
    let safe = String(name).replace(/[\u0000-\u001f/\\]/g, '_').replace(/^[-.]/, '_');
    if (safe === '' || safe === 'game') safe = '_' + safe;
    return safe;
  }
  function savePath() { return `${WORK}/${programName(work.saveName)}`; }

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
    if (FS !== runningFS || readOnly) return;   // a run that has been let go, or a view
    setDirty(true);
    if (saveTaken) return;
    saveTaken = true;
    // Once the program yields: a record is written whole before that.
    setTimeout(() => {
      saveTaken = false;
      if (FS !== runningFS) return;
      try { work.save = FS.readFile(savePath()); } catch (e) { return; }
      takeHistory(FS);
      showState();
      keep();
      writeBack();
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
    if (FS !== runningFS || readOnly) return;
    const full = path.startsWith('/') ? path : `${FS.cwd()}/${path}`;
    let bytes;
    try { bytes = FS.readFile(full); } catch (e) { return; }
    const slash = full.lastIndexOf('/');
    const folder = full.slice(0, slash), name = full.slice(slash + 1);
    if (full === savePath() + '.bak') {
      work.backup = bytes;   // the program's own, for its next run; never the original
    } else if (full === savePath()) {
      work.save = bytes;
      setDirty(true);
      writeBack();
    } else if (folder === WORK) {
      work.outputs.set(name, bytes);
      showDownloads();
    } else if (folder === STATE) {
      takeHistory(FS);
    } else {
      return;
    }
    showState();
    keep();
  }

  // --- the player's own file ---

  // After each write of the program, the whole save goes back into the file
  // the player opened; one write at a time, the last one last.
  let writing = Promise.resolve();
  let writeAllowed = false;
  function writeBack() {
    if (!work.handle || !writeAllowed) return writing;
    const handle = work.handle, bytes = work.save, name = work.saveName;
    writing = writing.then(async () => {
      try {
        const out = await handle.createWritable();
        await out.write(bytes);
        await out.close();
        if (work.handle !== handle) return;
        if (work.save === bytes) setDirty(false);
        line('file-line', `Saved to ${name}`);
        $('file-line').classList.remove('warning');
        keep();
      } catch (e) {
        if (work.handle !== handle) return;
        line('file-line', `Could not write ${name} (${e.message || e.name}): the save stays in this page; download it to keep it.`);
        $('file-line').classList.add('warning');
      }
      showState();
    });
    return writing;
  }

  // Asks once for leave to write the file (from a click: the browser asks
  // the player); true when it may be written.
  async function allowWriting(ask) {
    writeAllowed = false;
    const handle = work.handle;
    if (!handle) return false;
    try {
      const options = { mode: 'readwrite' };
      let state = handle.queryPermission ? await handle.queryPermission(options) : 'granted';
      if (state === 'prompt' && ask && handle.requestPermission) state = await handle.requestPermission(options);
      writeAllowed = state === 'granted';
    } catch (e) {
      writeAllowed = false;
    }
    $('allow-write').hidden = writeAllowed || work.handle !== handle;
    if (!writeAllowed) line('file-line', `Changes stay in this page until you let it write ${work.saveName}.`);
    else if ($('file-line').querySelector('.text').textContent.startsWith('Changes stay')) line('file-line', '');
    return writeAllowed;
  }
  $('allow-write').addEventListener('click', async () => {
    if (await allowWriting(true) && work.dirty) writeBack();
  });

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

  $('download-save').addEventListener('click', () => {
    if (!work.save) return;
    download(work.saveName, work.save);
    if (!readOnly) {
      setDirty(false);
      showState();
      keep();
    }
  });
  // The bytes as first opened, whatever the runs since did.
  $('download-original').addEventListener('click', () => {
    if (work.save) download(work.saveName, work.original);
  });

  // --- keeping the work in IndexedDB ---

  // Opened by boot.js; each use of it waits for that.
  let db = null;
  const dbOpened = window.plimBoot.db.then((opened) => { db = opened; });
  const channel = window.BroadcastChannel ? new BroadcastChannel('plimedit') : null;

  // What a failed write of the record left: said until the next good one.
  let storageFailed = false;
  function storageFailure(error) {
    storageFailed = true;
    const reason = !db ? 'this browser gives the page no storage'
      : error && error.name === 'QuotaExceededError' ? 'storage is full'
        : `storage failed (${(error && (error.message || error.name)) || 'unknown error'})`;
    line('storage-line', `Your changes are not kept in this browser: ${reason}. Download the save to keep them.`);
    setDirty(true);
    showState();
  }

  // The record's write count goes into localStorage first, apart from the
  // quota of IndexedDB, so that a reload can tell that a write went missing.
  function noteWrite(id, gen, name) {
    try {
      localStorage.setItem(`plimedit-gen:${id}`, String(gen));
      localStorage.setItem('plimedit-last', JSON.stringify({ id, name }));
    } catch (e) { /* no local storage: nothing to compare with */ }
  }
  function notedGen(id) {
    try { return Number(localStorage.getItem(`plimedit-gen:${id}`)) || 0; } catch (e) { return 0; }
  }

  let keeping = Promise.resolve();
  function keep() {
    if (readOnly || work.id === null) return keeping;
    const id = work.id;
    if (work.save === null) return forget(id);
    const record = {
      id, gen: ++work.gen, saveName: work.saveName, save: work.save, backup: work.backup, original: work.original,
      dirty: work.dirty, handle: work.handle, game: [...work.game], outputs: [...work.outputs], history: [...work.history],
    };
    noteWrite(id, record.gen, record.saveName);
    keeping = keeping.then(() => dbOpened).then(() => new Promise((resolve) => {
      if (!db) {
        storageFailure(null);
        return resolve();
      }
      let tx;
      try {
        tx = db.transaction(DB_STORE, 'readwrite');
        tx.objectStore(DB_STORE).put(record, id);
        tx.objectStore(DB_STORE).put(id, LAST);
      } catch (e) {
        storageFailure(e);
        return resolve();
      }
      tx.oncomplete = () => {
        if (storageFailed) {
          storageFailed = false;
          line('storage-line', '');
        }
        if (channel) channel.postMessage({ kind: 'changed', id });
        resolve();
      };
      tx.onerror = (event) => event.preventDefault();
      tx.onabort = () => {
        storageFailure(tx.error);
        resolve();
      };
    }));
    return keeping;
  }

  // A save let go: its record goes, and the next visit brings none back.
  function forget(id) {
    keeping = keeping.then(() => dbOpened).then(() => new Promise((resolve) => {
      if (!db || id === null) return resolve();
      try {
        const tx = db.transaction(DB_STORE, 'readwrite');
        tx.objectStore(DB_STORE).delete(id);
        const last = tx.objectStore(DB_STORE).get(LAST);
        last.onsuccess = () => { if (last.result === id) tx.objectStore(DB_STORE).delete(LAST); };
        tx.oncomplete = tx.onabort = () => resolve();
        tx.onerror = (event) => event.preventDefault();
      } catch (e) { resolve(); }
    }));
    try { localStorage.removeItem(`plimedit-gen:${id}`); } catch (e) { /* none */ }
    return keeping;
  }

  async function readRecord(id) {
    await dbOpened;
    return new Promise((resolve) => {
      if (!db) return resolve(null);
      try {
        const get = db.transaction(DB_STORE).objectStore(DB_STORE).get(id);
        get.onsuccess = () => resolve(get.result ? { ...get.result, id } : null);
        get.onerror = () => resolve(null);
      } catch (e) { resolve(null); }
    });
  }

  // Only while there are changes not yet downloaded: a page that listens for
  // beforeunload makes every navigation away from it wait for the listener.
  function askBeforeLeaving(event) {
    event.preventDefault();
    event.returnValue = '';
  }
  function setDirty(dirty) {
    work.dirty = dirty;
    if (dirty && !readOnly) window.addEventListener('beforeunload', askBeforeLeaving);
    else window.removeEventListener('beforeunload', askBeforeLeaving);
  }

  // --- one tab a save: the lock on its record ---

  // What changes which save the page holds runs one at a time, in turn.
  let opening = Promise.resolve();
  function serially(task) {
    const next = opening.then(task, task);
    opening = next.catch(() => {});
    return next;
  }

  let held = null;   // { id, release }
  let early = null;  // the kept save's lock as boot.js took it, until claimed
  const LOCKS = navigator.locks;
  // Takes the save's lock: at once or not at all, or (wait) once the tab
  // holding it lets it go. True when this tab holds it.
  function claim(id, wait) {
    if (held && held.id === id) return Promise.resolve(true);
    letGo();
    if (early && early.id === id) {
      held = early;
      early = null;
      return Promise.resolve(true);
    }
    if (!LOCKS) {
      held = { id, release: () => {} };
      return Promise.resolve(true);
    }
    return new Promise((resolve) => {
      LOCKS.request(`plimedit:${id}`, wait ? {} : { ifAvailable: true }, (lock) => {
        if (!lock) return resolve(false);
        return new Promise((release) => {
          held = { id, release };
          resolve(true);
        });
      }).catch(() => resolve(false));
    });
  }
  function letGo() {
    if (held) held.release();
    held = null;
  }

  function showElsewhere(text) {
    line('elsewhere-line', text);
  }

  // The record as another tab left it, shown here and not edited.
  async function viewElsewhere() {
    readOnly = true;
    setDirty(work.dirty);
    showElsewhere(`${work.saveName} is open in another tab: what you see here is read-only.`);
    showState();
    await startRun();
  }

  if (channel) {
    channel.onmessage = ({ data }) => serially(() => message(data));
  }
  async function message(data) {
    if (!data || data.id !== work.id) return;
    if (data.kind === 'changed' && readOnly && run) {
      const record = await readRecord(data.id);
      if (record && record.id === work.id) {
        adopt(record);
        await startRun();
      }
    } else if (data.kind === 'take' && !readOnly && held && held.id === data.id) {
      // Another tab takes the save: this one stops as a closed window does,
      // keeps what it wrote, and lets go.
      await stopRun();
      await keep();
      await writing;
      readOnly = true;
      setDirty(false);
      letGo();
      showElsewhere('Open in another tab.');
      showNotice(`Open in another tab. ${work.saveName} is edited there; Use it here brings it back.`, false);
      showState();
    }
  }

  $('use-here').addEventListener('click', () => serially(useHere));
  async function useHere() {
    const id = work.id;
    if (id === null) return;
    $('use-here').disabled = true;
    if (channel) channel.postMessage({ kind: 'take', id });
    const ok = await claim(id, true);
    $('use-here').disabled = false;
    if (!ok) return;
    const record = await readRecord(id);
    if (record) adopt(record);
    readOnly = false;
    showElsewhere('');
    setDirty(work.dirty);
    showState();
    await allowWriting(false);
    await startRun();
  }

  // --- runs of the program ---

  function showNotice(text, again) {
    canvas.hidden = true;
    $('stage').style.height = '';
    $('stage').style.minHeight = '';
    $('notice').hidden = false;
    $('notice-text').textContent = text;
    $('again').hidden = !again;
  }

  // The program, compiled once (boot.js began it): every run waits for it.
  let programReady = null;
  const isReady = { now: false };

  let startFailure = null;   // why the last run could not start
  // Starts a run on the work; resolves true once the program runs (it has
  // shown its screen, or ended by itself), false with the page as it was
  // when it could not start (the message is shown).
  async function startRun() {
    await stopRun();
    startFailure = null;
    if (!isReady.now) showNotice('Loading...', false);
    let compiled;
    try {
      compiled = await programReady;
    } catch (e) {
      showNotice(`The editor could not be loaded (${e.message || e}). Reload the page to try again.`, false);
      return false;
    }
    const name = programName(work.saveName);
    let opened;
    const started = new Promise((resolve) => { opened = resolve; });
    const bridge = new Bridge(() => opened(true));
    let ended;
    const exited = new Promise((resolve) => { ended = resolve; });
    const thisRun = { bridge, exited, status: null };
    run = thisRun;
    performance.mark('plim-run');
    if (!readOnly) consoleLine(`plimedit -- ${name} game`, 'note');
    document.title = TITLE;
    const finish = (status, failure) => {
      if (thisRun.status !== null) return;
      thisRun.status = status;
      const fs = runningFS;
      runningFS = null;
      if (failure) {
        // Never started: nothing of it is taken.
        if (run === thisRun) run = null;
        ended(status);
        opened(false);
        startFailure = failure;
        consoleLine(`The editor could not start: ${failure}`, 'err');
        return;
      }
      lastStatus = status;
      // The save as the program leaves it, whatever write is still to be taken.
      if (fs && work.saveName !== null && !readOnly) {
        try { work.save = fs.readFile(savePath()); } catch (e) { /* never laid */ }
        takeHistory(fs);
        keep();
      }
      if (run === thisRun) {
        run = null;
        if (!readOnly) {
          showNotice(status === 0 ? 'The editor has closed. Download the save, or edit it again.'
                                  : `The editor stopped (exit status ${status}); the console says why.`, true);
        }
        document.title = TITLE;
      }
      ended(status);
      opened(true);
    };
    bridge.onEnd = (status) => finish(status);
    try {
      const made = createPlimedit({
        // After "--": a save's name is never read as an option.
        arguments: ['--', name, 'game'],
        plim: bridge,
        print: (text) => { if (!readOnly) consoleLine(text); },
        printErr: (text) => { if (!readOnly) consoleLine(text, 'err'); },
        // At once, from the compiled module: no wait for another task.
        instantiateWasm(imports, ready) {
          try {
            ready(new WebAssembly.Instance(compiled, imports));
          } catch (e) {
            finish(-1, e.message || String(e));
            throw e;
          }
          return {};
        },
        preRun: [(module) => layFiles(module.FS)],
        onExit: (status) => finish(status),
        onAbort: (what) => finish(-1, runningFS || thisRun.status !== null ? null : String(what || 'aborted')),
      });
      if (made && made.catch) made.catch((e) => finish(-1, e.message || String(e)));
    } catch (e) {
      finish(-1, e.message || String(e));
    }
    return started;
  }

  // Asks the program to stop, as when its window closes: open dialogs write
  // nothing. A run that does not end within seconds is let go.
  async function stopRun() {
    const current = run;
    if (!current) return;
    current.bridge.push(EVENT.BREAK);
    await Promise.race([current.exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    if (run === current) {
      run = null;
      runningFS = null;
    }
  }

  // The work as it is, to put back when another save cannot start.
  function snapshot() {
    return { ...work, game: new Map(work.game), outputs: new Map(work.outputs), history: new Map(work.history),
             readOnly, writeAllowed };
  }
  function restore(saved) {
    const { readOnly: wasReadOnly, writeAllowed: wasAllowed, ...rest } = saved;
    Object.assign(work, rest);
    readOnly = wasReadOnly;
    writeAllowed = wasAllowed;
    setDirty(work.dirty);
    showState();
    showDownloads();
  }

  // The work becomes this record from storage.
  function adopt(record) {
    Object.assign(work, {
      id: record.id, saveName: record.saveName, save: record.save, backup: record.backup, original: record.original,
      dirty: record.dirty, handle: record.handle || null, gen: record.gen || 0,
      game: new Map(record.game), outputs: new Map(record.outputs), history: new Map(record.history || []),
    });
    setDirty(work.dirty);
    showState();
    showDownloads();
  }

  function newId() {
    const bytes = crypto.getRandomValues(new Uint8Array(8));
    return 'save-' + [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  // Opens a save (handle: the player's file, where it can be written). The
  // open save is let go only once the new one runs; one that cannot start
  // leaves the page with the save it had.
  function openSave(name, bytes, handle = null) {
    return serially(() => openNow(name, bytes, handle));
  }
  async function openNow(name, bytes, handle) {
    line('problem-line', '');
    line('older-line', '');
    const before = snapshot(), beforeId = held ? held.id : null;
    await stopRun();
    Object.assign(work, {
      id: newId(), saveName: name, save: bytes, original: bytes, backup: null, handle, gen: 0,
    });
    work.outputs.clear();
    work.history.clear();
    readOnly = false;
    setDirty(false);
    showElsewhere('');
    line('file-line', '');
    showState();
    showDownloads();
    await claim(work.id, false);
    if (handle) {
      await allowWriting(true);
    } else {
      writeAllowed = false;
      $('allow-write').hidden = true;
    }
    if (await startRun()) {
      if (before.id !== null && before.id !== work.id && !before.readOnly) forget(before.id);
      keep();
      return true;
    }
    // As before: the save that was open, running again.
    const failed = work.id;
    restore(before);
    letGo();
    if (beforeId !== null) await claim(beforeId, false);
    const notice = startFailure || 'the editor did not start';
    if (work.save !== null) {
      await startRun();
      consoleLine(`${name} was not opened; ${work.saveName} is open as before.`, 'note');
    } else {
      showNotice('No save is open yet. Choose Open save… or drop a save file onto this page.', false);
    }
    line('problem-line', `${name} could not be opened: ${notice}`);
    if (failed !== null) forget(failed);
    return false;
  }

  // --- what a file is: a game file, a save, or another kind ---

  // The rule by which the program calls a file plainly not a save
  // (records/save_kind.cpp, docs/save-format.md), in the same order: a known
  // picture, archive or executable, a length outside a save's, or text.
  // Anything else is a save, whatever its values.
  const SAVE_LENGTHS = { first: 928, last: 4096 };
  const TEXT_SHARE_PERCENT = 95;
  const PICTURE_STREAM_PIXELS = W * H;
  const word = (b, at) => b[at] | (b[at + 1] << 8);
  const dword = (b, at) => (word(b, at) + word(b, at + 2) * 65536);
  const starts = (b, ...magic) => b.length >= magic.length && magic.every((m, i) => b[i] === m);
  const ascii = (text) => [...text].map((c) => c.charCodeAt(0));

  function isPcx(b) {
    if (b.length < 12 || b[0] !== 0x0A || b[2] !== 1) return false;
    const version = b[1] === 0 || (b[1] >= 2 && b[1] <= 5);
    const depth = [1, 2, 4, 8].includes(b[3]);
    return version && depth && word(b, 8) >= word(b, 4) && word(b, 10) >= word(b, 6);
  }
  const isBmp = (b, length) => b.length >= 10 && b[0] === 0x42 && b[1] === 0x4D && dword(b, 2) === length && dword(b, 6) === 0;
  function isTga(b, length) {
    if (b.length < 18) return false;
    const mapType = b[1], type = b[2], mapBits = b[7], depth = b[16];
    if (mapType > 1 || ![1, 2, 3, 9, 10, 11].includes(type) || (b[17] & 0xC0) !== 0) return false;
    if (![8, 15, 16, 24, 32].includes(depth)) return false;
    const width = word(b, 12), height = word(b, 14), mapLength = word(b, 5);
    if (width === 0 || height === 0) return false;
    let mapBytes = 0;
    if (mapType === 1) {
      if (mapLength === 0 || ![15, 16, 24, 32].includes(mapBits)) return false;
      mapBytes = mapLength * Math.floor((mapBits + 7) / 8);
    } else if (type === 1 || type === 9 || word(b, 3) !== 0 || mapLength !== 0 || mapBits !== 0) {
      return false;
    }
    const header = 18 + b[0] + mapBytes;
    if (type >= 9) return length > header;
    return length >= header + width * height * Math.floor((depth + 7) / 8);
  }
  // PLIM.SND: an entry count, and the first entry's file right after the directory.
  function isSoundArchive(b, length) {
    if (b.length < 14) return false;
    const entries = word(b, 0), directoryEnd = 2 + entries * 25;
    return entries > 0 && directoryEnd <= length && dword(b, 10) === directoryEnd;
  }
  // PLIM_DAT.*: (colour, run) pairs, no run empty, that fill the picture
  // exactly at the file's end. Needs the whole file.
  function isPictureStream(b, length) {
    if (b.length !== length || length < 2 || length % 2 !== 0) return false;
    let pixels = 0;
    for (let i = 1; i < length; i += 2) {
      if (b[i] === 0 || pixels >= PICTURE_STREAM_PIXELS) return false;
      pixels += b[i];
    }
    return pixels === PICTURE_STREAM_PIXELS;
  }
  const isMz = (b) => b.length >= 10 && b[0] === 0x4D && b[1] === 0x5A && word(b, 2) < 512 && word(b, 4) > 0 && word(b, 8) >= 2;
  function utf8Sequence(b, at) {
    const c = b[at];
    const length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length === 0 || at + length > b.length) return 0;
    for (let i = 1; i < length; ++i) if ((b[at + i] & 0xC0) !== 0x80) return 0;
    return length;
  }
  function isText(b) {
    if (b.length === 0) return false;
    let text = 0;
    for (let i = 0; i < b.length;) {
      const c = b[i];
      if (c === 0) return false;
      let n;
      if ((c >= 0x20 && c < 0x7F) || c === 9 || c === 10 || c === 13 || c === 12) {
        ++text;
        ++i;
      } else if ((n = utf8Sequence(b, i))) {
        text += n;
        i += n;
      } else {
        ++i;
      }
    }
    return text * 100 >= b.length * TEXT_SHARE_PERCENT;
  }
  // 'save', or the kind the file plainly is; bytes is the whole file.
  function saveKind(bytes) {
    const length = bytes.length, b = bytes.subarray(0, SAVE_LENGTHS.last);
    if (starts(b, 0x89, ...ascii('PNG\r\n'), 0x1A, 0x0A) || starts(b, ...ascii('GIF87a')) || starts(b, ...ascii('GIF89a')) ||
        starts(b, 0xFF, 0xD8, 0xFF) || isPcx(b) || isBmp(b, length) || isTga(b, length)) return 'picture';
    if (starts(b, 0x50, 0x4B, 3, 4) || starts(b, 0x50, 0x4B, 5, 6) || starts(b, 0x1F, 0x8B) ||
        isSoundArchive(b, length) || isPictureStream(b, length)) return 'archive';
    if (starts(b, 0x7F, ...ascii('ELF')) || isMz(b) || starts(b, ...ascii('#!/')) || starts(b, ...ascii('#! /'))) return 'program';
    if (length < SAVE_LENGTHS.first || length > SAVE_LENGTHS.last) return 'length';
    if (isText(b)) return 'text';
    return 'save';
  }
  // The game's files by their names, whatever the case, and their structure.
  function classify(name, bytes) {
    const lower = name.toLowerCase();
    if (lower === 'plim.snd' && isSoundArchive(bytes, bytes.length)) return 'game';
    if (lower.startsWith('plim_dat.') && isPictureStream(bytes, bytes.length)) return 'game';
    return saveKind(bytes) === 'save' ? 'save' : 'other';
  }

  // --- bringing files in ---

  function layGameFile(name) {
    if (!runningFS || readOnly) return;
    try { runningFS.writeFile(`${GAME}/${name}`, work.game.get(name)); } catch (e) { /* the run has ended */ }
  }

  // Files from a drop, a folder or the game-files button: the game files
  // are added, saves offered (one dropped alone is opened), the rest counted.
  // An open save is replaced only by the player's choice.
  async function takeFiles(files, { openOne = false } = {}) {
    const game = [], saves = [];
    let others = 0;
    for (const { file, handle } of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const kind = classify(file.name, bytes);
      if (kind === 'game') game.push({ name: programName(file.name.toUpperCase()), bytes });
      else if (kind === 'save') saves.push({ file, handle, bytes });
      else ++others;
    }
    for (const { name, bytes } of game) {
      work.game.set(name, bytes);
      // A running program reads its game folder when a tool opens: it finds them there.
      layGameFile(name);
    }
    if (game.length) consoleLine(`Game files added: ${game.map((g) => g.name).join(', ')}`, 'note');
    if (others) consoleLine(`${others} other file${others === 1 ? '' : 's'} ignored (neither a game file nor a save).`, 'note');
    showDownloads();
    if (game.length) keep();
    if (saves.length === 1 && openOne && files.length === 1) {
      if (confirmLeave()) await openSave(saves[0].file.name, saves[0].bytes, saves[0].handle);
    } else if (saves.length) {
      offerSaves(saves);
    }
  }

  function offerSaves(saves) {
    const list = $('saves');
    list.replaceChildren();
    for (const save of saves.sort((a, b) => a.file.name.localeCompare(b.file.name))) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'link';
      button.textContent = save.file.name;
      button.dataset.name = save.file.name;
      button.addEventListener('click', async () => {
        if (confirmLeave()) await openSave(save.file.name, save.bytes, save.handle);
      });
      const when = document.createElement('span');
      when.className = 'size';
      when.textContent = ` ${save.bytes.length.toLocaleString('en')} bytes, ${new Date(save.file.lastModified).toLocaleString()}`;
      item.append(button, when);
      list.append(item);
    }
    $('saves-panel').hidden = saves.length === 0;
    consoleLine(`${saves.length} save${saves.length === 1 ? '' : 's'} found: choose one under Saves to open it.`, 'note');
  }

  function confirmLeave() {
    return !work.dirty || readOnly ||
      window.confirm('The save has changes you have not downloaded. Open another one anyway?');
  }

  const asFiles = (files) => files.map((file) => ({ file, handle: null }));
  function pick(input, handle) {
    input.addEventListener('change', async () => {
      const files = [...input.files];
      input.value = '';
      await handle(files);
    });
  }
  // Where the browser can write the player's file, Open save gives its handle.
  async function openWithPicker() {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({ multiple: false });
    } catch (e) {
      return;   // the player cancelled
    }
    await openHandle(handle);
  }
  async function openHandle(handle) {
    const file = await handle.getFile();
    if (confirmLeave()) await openSave(file.name, new Uint8Array(await file.arrayBuffer()), handle);
  }
  $('open-save').addEventListener('click', () => {
    if (window.showOpenFilePicker) openWithPicker();
    else $('save-input').click();
  });
  $('open-game').addEventListener('click', () => $('game-input').click());
  $('open-folder').addEventListener('click', () => $('folder-input').click());
  pick($('save-input'), async (files) => {
    if (files.length && confirmLeave()) await openSave(files[0].name, new Uint8Array(await files[0].arrayBuffer()));
  });
  pick($('game-input'), (files) => takeFiles(asFiles(files)));
  pick($('folder-input'), (files) => takeFiles(asFiles(files)));

  // The sample, fetched from the site when asked for (sample/files.txt names its files).
  async function fetchSample() {
    const files = new Map();
    const list = await fetch('sample/files.txt');
    if (!list.ok) throw new Error(`sample/files.txt: ${list.status}`);
    for (const name of (await list.text()).split('\n').filter(Boolean)) {
      const response = await fetch(`sample/${name}`);
      if (!response.ok) throw new Error(`sample/${name}: ${response.status}`);
      files.set(name, new Uint8Array(await response.arrayBuffer()));
    }
    return files;
  }
  $('sample').addEventListener('click', async () => {
    if (!confirmLeave()) return;
    $('sample').disabled = true;
    let sample;
    try {
      sample = await fetchSample();
    } catch (e) {
      consoleLine(`The sample could not be loaded (${e.message}).`, 'err');
      return;
    } finally {
      $('sample').disabled = false;
    }
    const save = [...sample.keys()].find((name) => !name.includes('/'));
    if (!save) return;
    const game = new Map();
    for (const [name, bytes] of sample) if (name.startsWith('game/')) game.set(name.slice(5), bytes);
    const had = new Map(work.game);
    for (const [name, bytes] of game) work.game.set(name, bytes);
    if (!await openSave(save, sample.get(save))) {
      work.game = had;
      showDownloads();
    }
  });

  $('again').addEventListener('click', () => { if (work.save && !readOnly) startRun(); });
  $('close-save').addEventListener('click', () => { if (confirmLeave()) serially(closeSave); });
  async function closeSave() {
    await stopRun();
    if (!readOnly) await forget(work.id);
    letGo();
    Object.assign(work, { id: null, saveName: null, save: null, backup: null, original: null, handle: null, gen: 0 });
    work.outputs.clear();
    work.history.clear();
    readOnly = false;
    setDirty(false);
    showElsewhere('');
    line('file-line', '');
    $('allow-write').hidden = true;
    showState();
    showDownloads();
    document.title = TITLE;
    showNotice('No save is open yet. Choose Open save… or drop a save file onto this page.', false);
  }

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
    const items = [...(event.dataTransfer.items || [])].filter((i) => i.kind === 'file');
    // Both are to be asked for during the event itself.
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
    const handles = items.map((i) => (i.getAsFileSystemHandle ? i.getAsFileSystemHandle().catch(() => null) : null));
    const plain = [...event.dataTransfer.files];
    let files;
    if (entries.length && entries.every(Boolean)) {
      const folder = entries.some((e) => e.isDirectory);
      files = (await Promise.all(entries.map(entryFiles))).flat().map((file) => ({ file, handle: null }));
      if (!folder && files.length === 1) {
        const handle = await handles[0];
        files[0].handle = handle && handle.kind === 'file' ? handle : null;
      }
    } else {
      files = asFiles(plain);
    }
    await takeFiles(files, { openOne: true });
  });

  // --- installing ---

  let installPrompt = null;
  window.addEventListener('beforeinstallprompt', (event) => {
    event.preventDefault();
    installPrompt = event;
    $('install').hidden = false;
  });
  $('install').addEventListener('click', async () => {
    if (!installPrompt) return;
    installPrompt.prompt();
    await installPrompt.userChoice;
    installPrompt = null;
    $('install').hidden = true;
  });

  // --- start-up ---

  // What the last visit left, said when the record kept is older than the
  // last change made to it, or is missing.
  function sayIfOlder(saved) {
    let last = null;
    try { last = JSON.parse(localStorage.getItem('plimedit-last') || 'null'); } catch (e) { /* none */ }
    if (saved && notedGen(saved.id) > (saved.gen || 0)) {
      line('older-line', `This is ${saved.saveName} as last kept in this browser: it is older than your last ` +
                           'change, which could not be stored. Download the save whenever you change it.');
    } else if (!saved && last && notedGen(last.id) > 0) {
      line('older-line', `${last.name} could not be kept in this browser (storage failed): your last changes to it ` +
                           'are only in what you downloaded.');
    }
  }

  async function start() {
    // boot.js has begun the program's compile and the read of the kept work.
    programReady = window.plimBoot.compiled;
    programReady.then(() => {
      isReady.now = true;
      performance.mark('plim-compiled');
    }, () => {});
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});

    const saved = await window.plimBoot.saved;
    early = await window.plimBoot.lock;
    performance.mark('plim-restored');
    sayIfOlder(saved);
    if (saved && saved.save) {
      // Unless the player has opened a save meanwhile.
      await serially(async () => {
        if (work.id !== null) return;
        adopt(saved);
        if (await claim(saved.id, false)) {
          consoleLine(`Brought back ${saved.saveName} from the last visit.`, 'note');
          await allowWriting(false);
          await startRun();
        } else {
          await viewElsewhere();
        }
      });
    } else {
      showState();
      showDownloads();
    }
    // Not the save edited here: another tab may have it.
    if (early) early.release();
    early = null;
    // Everything is loaded: from here on the page reaches no server but for the sample.
    const policy = document.createElement('meta');
    policy.httpEquiv = 'Content-Security-Policy';
    policy.content = `connect-src ${new URL('sample/', location.href).href}`;
    document.head.append(policy);
    // The page's own files, kept for the visits with no network.
    if (navigator.serviceWorker && window.isSecureContext) navigator.serviceWorker.register('sw.js').catch(() => {});
    document.body.dataset.ready = '1';
  }

  // For tests and the benchmark: the state of the run, read-only, and the
  // way a test hands the page a file handle, as a picker would.
  window.plimPage = {
    running: () => run !== null,
    settled: () => run !== null && run.bridge.settled,
    presents: () => presents,
    waits: () => ({ ...waits }),
    firstFrame: () => firstFrame,
    lastFrame: () => lastFrame,
    exitStatus: () => (run ? null : lastStatus),
    readOnly: () => readOnly,
    openHandle,
    fileKind: (name, bytes) => (classify(name, bytes) === 'game' ? 'game' : saveKind(bytes)),
    work,
  };

  start();
})();
