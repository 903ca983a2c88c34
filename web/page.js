// The page around the show's WebAssembly module (zorvante.js): it fetches the data file beside the page,
// answers the module's calls (the text screen, the prompt's key, the frames, the sound, ESC, the pacing) and
// presents. The module runs the same machine and show as the native program; this file only knows the
// browser.
'use strict';

(() => {
  const DATA_FILE = 'zorvante.exe';
  // The picture: 320 x 200, row by row, as the module hands it on (session/picture.h).
  const WIDTH = 320;
  const HEIGHT = 200;
  // Sound queued ahead of what plays: enough to ride out a slow frame, little enough not to be heard late.
  // The show's loop runs until the queue holds the target (TARGET_AHEAD_S over the resume level), then waits
  // until it is down to the resume level: each wait then lets two or three frames through, rather than one at
  // every report of the worklet. The resume level is RESUME_AHEAD_S, or twice the audio device's buffer where
  // that is larger: the device takes a whole buffer from the worklet at a time.
  const TARGET_AHEAD_S = 0.035;
  const RESUME_AHEAD_S = 0.045;
  // The worklet starts playing once it holds this much. It must not be more than the resume level: a loop that
  // waits for the queue to drain below that level while the worklet waits for more before it plays would wait
  // for ever.
  const PREFILL_S = 0.04;
  // The chip's samples go to the worklet in messages of at least this many frames (and before every wait).
  const SOUND_MESSAGE_FRAMES = 1024;
  // The longest the show's loop keeps the page's thread before it gives the browser a turn.
  const MAX_SLICE_MS = 12;
  // Frames kept for presenting at the moment their sound is heard (the show runs the queue's target ahead of
  // the worklet, which runs the device's output latency ahead of what is heard).
  const FRAME_SLOTS = 32;
  // BIOS key words for the sound-setup question: RETURN, SPACE and the digits of the main keyboard.
  const KEY_RETURN = 0x1c0d;
  const KEY_SPACE = 0x3920;
  const digitKey = (d) => ((d === 0 ? 0x0b : d + 1) << 8) | (0x30 + d);

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const inspectorView = $('inspector');
  const inspectorLine = $('inspector-line');
  const textView = $('text-view');
  const consoleView = $('console');
  const answers = $('answers');
  const progress = $('progress');
  const progressBar = $('progress-bar');
  const soundGate = $('sound-gate');
  const notice = $('notice');
  const debugView = $('debug');

  // What the page is doing, for a person with ?debug and for the tests.
  const status = {
    state: 'loading',  // loading, question, sound-gate (waiting for a click to allow sound), show, ended, error
    exitStatus: null,
    framesShown: 0,
    framesPresented: 0,
    presentedFrame: null,  // the number of the frame on screen
    questionMs: null,  // when the question showed, in ms from the start of the page's load
    // The way to the question, in ms from the start of the page's load: page.js running, the module compiled
    // and instantiated, the data file fetched, checked, and the show's run begun; then the survey of the
    // whole show for the timeline begun (after the first frame) and the controls there.
    load: {script: performance.now(), module: null, data: null, checked: null, run: null, survey: null,
           controls: null},
    showStartMs: null,  // when frame 0 came
    endMs: null,  // when the show ended
    audio: {rate: 0, received: 0, played: 0, peak: 0, underruns: 0, dropped: 0, depthMs: 0, minDepthMs: 0},
    // The inspector: the frame it shows (null while closed), how often it was drawn, the latest draw's ms.
    inspector: {frame: null, draws: 0, drawMs: 0},
  };
  window.zorvante = status;

  // ---- Options from the address, with the command line's names ----

  function parsePort(text) {
    const m = /^2([0-7])0$/.exec(text);
    return m ? 0x200 + 0x10 * Number(m[1]) : null;
  }

  function parseOptions(query) {
    const options = {soundKey: 0, gusBase: 0x220, escAtFrame: -1, unpaced: false, hashes: false, scale: 'sharp',
                     debug: query.has('debug') && query.get('debug') !== '0'};
    const known = new Set(['sound', 'gus-card', 'esc-at-frame', 'speed', 'hashes', 'scale', 'debug', 'start-at']);
    for (const name of query.keys())
      if (!known.has(name)) throw new Error(`unknown option '${name}' in the page's address`);
    const bad = (name, expected) =>
      new Error(`option '${name}': '${query.get(name)}' is not ${expected}`);
    if (query.has('sound')) {
      const v = query.get('sound');
      const port = parsePort(v);
      if (v === 'silent') options.soundKey = KEY_RETURN;
      else if (v === 'auto') options.soundKey = KEY_SPACE;
      else if (port !== null) options.soundKey = digitKey((port - 0x200) / 0x10);
      else throw bad('sound', 'silent, auto or a port 200..270 (2X0)');
    }
    if (query.has('gus-card')) {
      const v = query.get('gus-card');
      if (v === 'none') options.gusBase = 0;
      else if (parsePort(v) !== null) options.gusBase = parsePort(v);
      else throw bad('gus-card', 'a port 200..270 (2X0) or none');
    }
    if (query.has('esc-at-frame')) {
      const v = query.get('esc-at-frame');
      if (!/^[0-9]{1,15}$/.test(v)) throw bad('esc-at-frame', 'a frame number');
      options.escAtFrame = Number(v);
    }
    if (query.has('speed')) {
      if (query.get('speed') !== 'max') throw bad('speed', 'max');
      options.unpaced = true;
    }
    if (query.has('scale')) {
      if (!['sharp', 'nearest'].includes(query.get('scale'))) throw bad('scale', 'sharp or nearest');
      options.scale = query.get('scale');
    }
    if (query.has('debug') && !['', '0', '1'].includes(query.get('debug'))) throw bad('debug', '0 or 1');
    if (query.has('hashes')) {
      if (!['0', '1'].includes(query.get('hashes'))) throw bad('hashes', '0 or 1');
      options.hashes = query.get('hashes') === '1';
    }
    // A step, a time or a frame: the module reads it (parse_start_at), once it is there.
    options.startAt = query.has('start-at') ? query.get('start-at') : null;
    return options;
  }

  // ---- The text screen ----

  function showText(text) {
    consoleView.textContent = text;
    screen.hidden = true;
    inspectorView.hidden = true;
    inspectorLine.hidden = true;
    soundGate.hidden = true;
    textView.hidden = false;
  }

  // One clear line on the page when the show cannot run, instead of a blank canvas.
  function fail(line) {
    status.state = 'error';
    notice.hidden = true;
    progress.hidden = true;
    answers.hidden = true;
    showText(line);
    document.title = 'Zorvante (cannot start)';
    console.error(`zorvante: ${line}`);
  }

  // ---- Keys, clicks and the one gesture that lets the page make sound ----

  let keyWaiter = null;  // resolves the question's key
  let escDown = false;
  let escUp = false;
  let gestureWaiters = [];

  function answerKey(answer) {
    if (answer === 'space') return KEY_SPACE;
    if (answer === 'return') return KEY_RETURN;
    if (/^[0-9]$/.test(answer)) return digitKey(Number(answer));
    return null;
  }

  function answer(key) {
    if (!keyWaiter) return;
    // Any answer but silence will want sound: open the output inside this gesture, as browsers demand.
    if (key !== KEY_RETURN && !options.unpaced && soundAvailable()) openAudio();
    const resolve = keyWaiter;
    keyWaiter = null;
    answers.hidden = true;
    resolve(key);
  }

  function gesture() {
    if (audio) audio.context.resume();
    const waiters = gestureWaiters;
    gestureWaiters = [];
    for (const w of waiters) w();
  }

  document.addEventListener('keydown', (e) => {
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    gesture();
    if (keyWaiter) {
      const key = e.key === ' ' ? 'space' : e.key === 'Enter' ? 'return' : e.key;
      const word = answerKey(key);
      if (word !== null) {
        e.preventDefault();
        answer(word);
      }
      return;
    }
    if (onControlKey(e)) return;
    if (e.key === 'Escape' && !e.repeat) {
      e.preventDefault();
      escDown = true;
    }
  });
  document.addEventListener('keyup', (e) => {
    if (e.key === 'Escape') escUp = true;
  });
  answers.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-answer]');
    if (!button) return;
    gesture();
    answer(answerKey(button.dataset.answer));
  });
  document.addEventListener('pointerdown', gesture);

  // ---- Full screen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    const stage = $('stage');
    if (!stage.requestFullscreen) return;
    stage.requestFullscreen().then(() => {
      // With the keyboard locked, ESC reaches the show instead of leaving full screen (holding it still does).
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    }).catch(() => {});
  }
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('stage').addEventListener('dblclick', (e) => {
    if (!e.target.closest('button')) toggleFullscreen();
  });

  // ---- Sound: an AudioWorklet fed with the chip's samples at the context's rate ----

  let audio = null;

  // Browsers give AudioWorklet, and so sound, only to secure pages: https, or http from this machine.
  const soundAvailable = () => window.isSecureContext !== false && typeof AudioWorkletNode === 'function';
  const NO_SOUND_LINE = `No sound here: browsers play sound only for pages served over https or from this ` +
      `machine (localhost), and this page comes over plain http from ${location.host || 'this address'}. ` +
      `The show plays without sound (RETURN runs it silent, as the PC would).`;

  function noteNoSound() {
    notice.textContent = NO_SOUND_LINE;
    notice.hidden = false;
    status.noSound = NO_SOUND_LINE;
    console.warn(`zorvante: ${NO_SOUND_LINE}`);
  }

  function openAudio() {
    if (audio) return audio;
    // Interactive latency: the context's clock, which says what is heard, moves on at each of the device's
    // buffers; with the larger buffers of playback latency (1,024 frames in Chromium) it moves in steps longer
    // than a frame, and a third of the frames would never be presented.
    const context = new AudioContext({latencyHint: 'interactive'});
    const resumeS = Math.max(RESUME_AHEAD_S, 2 * (context.baseLatency || 0));
    audio = {context, node: null, pushed: 0, report: null, waiters: [], ended: false, stream: 0,
             resumeS, targetS: resumeS + TARGET_AHEAD_S};
    audio.ready = context.audioWorklet.addModule('audio-worklet.js').then(() => {
      const node = new AudioWorkletNode(context, 'zorvante-output', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: {prefillFrames: Math.round(PREFILL_S * context.sampleRate)},
      });
      node.port.onmessage = (e) => onAudioReport(e.data);
      node.connect(context.destination);
      audio.node = node;
    });
    context.resume().catch(() => {});
    return audio;
  }

  function onAudioReport(report) {
    // A report from before a seek counts the stream the ring held then.
    if (report.stream !== audio.stream) return;
    audio.report = report;
    const a = status.audio;
    a.received = report.received;
    a.played = report.played;
    a.peak = report.peak;
    a.underruns = report.underruns;
    a.dropped = report.dropped;
    a.depthMs = report.queued / audio.context.sampleRate * 1000;
    a.minDepthMs = Math.min(a.minDepthMs, report.minQueued / audio.context.sampleRate * 1000);
    const waiters = audio.waiters;
    audio.waiters = [];
    for (const w of waiters) w();
  }

  // Frames sent but not yet played, as the worklet last told.
  function audioQueued() {
    return audio.pushed - (audio.report ? audio.report.played : 0);
  }

  // The stream position being heard now: the worklet's last report moved on by the context's clock.
  function audioHeardFrame() {
    const r = audio.report;
    if (!r || !r.playing) return -1;
    const rate = audio.context.sampleRate;
    const since = Math.max(0, audio.context.currentTime - r.time) * rate;
    const latency = (audio.context.outputLatency || audio.context.baseLatency || 0) * rate;
    return Math.min(r.played + since, r.received) - latency;
  }

  function waitForGesture() {
    return new Promise((resolve) => gestureWaiters.push(resolve));
  }

  function untilRunning(context) {
    return new Promise((resolve) => {
      const check = () => {
        if (context.state !== 'running') return;
        context.removeEventListener('statechange', check);
        resolve();
      };
      context.addEventListener('statechange', check);
      check();
    });
  }

  async function startSound() {
    if (options.unpaced) return 0;
    if (!soundAvailable()) {
      // The card is there and the chip plays; only the page cannot: the show goes on, paced by the clock.
      noteNoSound();
      return 0;
    }
    openAudio();
    const context = audio.context;
    if (context.state !== 'running') {
      await Promise.race([context.resume().catch(() => {}), new Promise((r) => setTimeout(r, 200))]);
    }
    while (context.state !== 'running') {
      // The address answered the question, so no click has happened yet: ask for one.
      beginShow();
      status.state = 'sound-gate';
      soundGate.hidden = false;
      // A click lets it start; so does the output itself, where it only starts slowly (Firefox opens its
      // sound server's stream after the context is made, some hundreds of ms on).
      await Promise.race([waitForGesture(), untilRunning(context)]);
      await Promise.race([context.resume().catch(() => {}), new Promise((r) => setTimeout(r, 500))]);
    }
    soundGate.hidden = true;
    await audio.ready;
    status.audio.rate = context.sampleRate;
    return context.sampleRate;
  }

  // The samples not yet sent, stereo interleaved.
  let soundPending = new Float32Array(2 * 4 * SOUND_MESSAGE_FRAMES);
  let soundPendingFrames = 0;

  function queueSound(samples) {
    const need = 2 * soundPendingFrames + samples.length;
    if (need > soundPending.length) {
      const bigger = new Float32Array(Math.max(need, 2 * soundPending.length));
      bigger.set(soundPending.subarray(0, 2 * soundPendingFrames));
      soundPending = bigger;
    }
    soundPending.set(samples, 2 * soundPendingFrames);
    soundPendingFrames += samples.length >> 1;
    audio.pushed += samples.length >> 1;
    if (soundPendingFrames >= SOUND_MESSAGE_FRAMES) flushSound();
  }

  function flushSound() {
    if (!soundPendingFrames) return;
    const samples = soundPending.slice(0, 2 * soundPendingFrames);
    audio.node.port.postMessage({samples}, [samples.buffer]);
    soundPendingFrames = 0;
  }

  function endSound() {
    if (!audio || !audio.node) return;
    flushSound();
    audio.ended = true;
    audio.node.port.postMessage({end: true});
    // Let what is queued play out, then let the device go.
    const left = audioQueued() / audio.context.sampleRate;
    setTimeout(() => audio.context.close().catch(() => {}), (left + 0.5) * 1000);
  }

  // ---- Frames: kept in slots, the newest due one presented at each animation frame ----

  const slots = [];
  let newestSlot = -1;
  let presentedSlot = -1;
  let wantFrame = true;

  function takeFrame(number, pixelsPtr, dacPtr, seconds, changed) {
    status.framesShown = number + 1;
    noteFrame(number, seconds);
    if (status.state !== 'show') beginShow();
    soundGate.hidden = true;
    // The inspector shows more than the picture: each frame is a new one.
    if (view.inspector) wakeForFrame();
    // A picture equal to the one before is already in the newest slot (at the moment it first came).
    if (!changed && newestSlot >= 0) return;
    if (!paced() && !wantFrame) return;
    wantFrame = false;
    const index = (newestSlot + 1) % FRAME_SLOTS;
    let slot = slots[index];
    if (!slot) slot = slots[index] = {pixels: new Uint8Array(WIDTH * HEIGHT), dac: new Uint8Array(768)};
    const heap = module.HEAPU8;
    slot.pixels.set(heap.subarray(pixelsPtr, pixelsPtr + WIDTH * HEIGHT));
    slot.dac.set(heap.subarray(dacPtr, dacPtr + 768));
    slot.seconds = seconds;
    slot.number = number;
    newestSlot = index;
    wakeForFrame();
  }

  function beginShow() {
    if (status.showStartMs === null) {
      status.showStartMs = performance.now();
      // The no-sound line stays a while over the picture, then leaves it alone.
      if (!notice.hidden) setTimeout(() => { notice.hidden = true; }, 8000);
    }
    status.state = 'show';
    textView.hidden = true;
    screen.hidden = false;
    layout();
  }

  // The newest frame that is due: at its sound's moment, or its wall-clock moment when silent.
  function dueSlot() {
    if (newestSlot < 0) return -1;
    if (!paced()) return newestSlot;
    let limit;
    if (audio && audio.node && status.audio.rate) limit = audioHeardFrame() / status.audio.rate;
    else limit = (performance.now() - clock.startMs) / 1000;
    let best = -1;
    for (let k = 0; k < FRAME_SLOTS; ++k) {
      const index = (newestSlot - k + FRAME_SLOTS) % FRAME_SLOTS;
      const slot = slots[index];
      if (!slot) break;
      if (slot.seconds <= limit) {
        best = index;
        break;
      }
      if (index === presentedSlot) break;  // nothing older than what is on screen
    }
    return best;
  }

  // ---- Presenting: present.js draws; here the box's size, and the animation frames while a frame waits ----

  const drawing = window.zorvantePresent;
  let presenter = null;
  let animationFrame = 0;

  function present(slot) {
    presenter.present(slot.pixels, slot.dac);
    ++status.framesPresented;
    status.presentedFrame = slot.number;
    noteShown(slot);
  }

  function layout() {
    if (!presenter) {
      presenter = drawing.makePresenter(screen, options.scale);
      status.webgl = presenter.kind === 'webgl';
      status.presenter = presenter.kind;
    }
    const {width, height} = drawing.box(window.innerWidth, window.innerHeight, pictureAspect);
    screen.style.width = `${width}px`;
    screen.style.height = `${height}px`;
    const inspectorBox = drawing.box(window.innerWidth, window.innerHeight, inspectorView.width / inspectorView.height);
    inspectorView.style.width = `${inspectorBox.width}px`;
    inspectorView.style.height = `${inspectorBox.height}px`;
    const ratio = window.devicePixelRatio || 1;
    presenter.layout(Math.max(1, Math.round(width * ratio)), Math.max(1, Math.round(height * ratio)));
    presentedSlot = -1;
    wakeForFrame();
  }
  // A GPU's reset loses the WebGL context: once it is back, the presenter starts over and draws again.
  screen.addEventListener('webglcontextlost', (e) => e.preventDefault());
  screen.addEventListener('webglcontextrestored', () => {
    try {
      presenter = drawing.makeGlPresenter(screen, options.scale, false) || presenter;
    } catch (e) {
      console.warn(`zorvante: WebGL cannot draw the picture again (${e.message})`);
    }
    if (status.state === 'show') layout();
  });
  window.addEventListener('resize', () => {
    if (status.state === 'show') layout();
  });

  // Animation frames only while a frame waits to be presented: when the picture stands still (a third of the
  // show's frames repeat the one before) or the show waits, the page asks for none.
  function wakeForFrame() {
    if (!animationFrame && status.state !== 'ended' && status.state !== 'error')
      animationFrame = requestAnimationFrame(onAnimationFrame);
  }

  function onAnimationFrame() {
    animationFrame = 0;
    if (status.state === 'show') {
      if (view.inspector) {
        drawInspector();
      } else {
        const index = dueSlot();
        if (index >= 0 && index !== presentedSlot) {
          present(slots[index]);
          presentedSlot = index;
        }
      }
      wantFrame = true;
    }
    if (!view.inspector && newestSlot >= 0 && newestSlot !== presentedSlot) wakeForFrame();
  }

  // ---- The inspector: the module draws it, of the frame its machine is at (the newest made, which leads the
  // sound heard by the little queued ahead; paused, the frame held), and it shows in place of the picture ----

  const inspectorContext = inspectorView.getContext('2d');
  let inspectorDrawn = -1;  // the frame the canvas holds the inspector of
  let inspectorPointer = null;  // where the pointer is over it, in the inspector's own pixels

  function drawInspector() {
    if (!controlsLive()) return;
    const started = performance.now();
    const frame = module._zorvante_inspector_draw();
    if (frame < 0 || frame === inspectorDrawn) return;
    const width = module._zorvante_inspector_width();
    const height = module._zorvante_inspector_height();
    const at = module._zorvante_inspector_pixels();
    const rgba = new Uint8ClampedArray(module.HEAPU8.buffer, at, width * height * 4);
    inspectorContext.putImageData(new ImageData(rgba, width, height), 0, 0);
    inspectorDrawn = frame;
    status.inspector.frame = frame;
    ++status.inspector.draws;
    status.inspector.drawMs = performance.now() - started;
    if (inspectorPointer) hoverInspector();
  }

  function hoverInspector() {
    const text = inspectorPointer && controlsLive()
      ? call('zorvante_inspector_hover', 'string', ['number', 'number'], [inspectorPointer.x, inspectorPointer.y])
      : '';
    inspectorLine.textContent = text;
    inspectorLine.hidden = !text;
  }

  inspectorView.addEventListener('pointermove', (e) => {
    const box = inspectorView.getBoundingClientRect();
    inspectorPointer = {
      x: Math.floor((e.clientX - box.left) * inspectorView.width / box.width),
      y: Math.floor((e.clientY - box.top) * inspectorView.height / box.height),
    };
    hoverInspector();
  });
  inspectorView.addEventListener('pointerleave', () => {
    inspectorPointer = null;
    hoverInspector();
  });

  function showInspector(open) {
    if (status.state !== 'show' || open === !inspectorView.hidden) return;
    inspectorView.hidden = !open;
    screen.hidden = open;
    inspectorDrawn = -1;
    if (!open) {
      inspectorPointer = null;
      inspectorLine.hidden = true;
      status.inspector.frame = null;
      presentedSlot = -1;  // the picture is drawn again
    }
    wakeForFrame();
  }

  // ---- Pacing the show's loop ----

  const clock = {startMs: null, sliceStartMs: performance.now()};
  const channel = new MessageChannel();
  let channelWaiters = [];
  channel.port1.onmessage = () => {
    const waiters = channelWaiters;
    channelWaiters = [];
    for (const w of waiters) w();
  };
  // A turn of the event loop that hidden tabs do not slow down (unlike timers).
  const nextTask = () => new Promise((resolve) => {
    channelWaiters.push(resolve);
    channel.port2.postMessage(0);
  });

  const paced = () => !options.unpaced;
  const inspectorPaced = () => view.inspector && !document.hidden;
  const soundPaced = () => paced() && audio && audio.node && status.audio.rate > 0 && !audio.ended;

  function shouldWait(seconds) {
    if (performance.now() - clock.sliceStartMs > MAX_SLICE_MS) return true;
    if (!paced()) return false;
    // The inspector is drawn of the frame the machine is at: the loop gives the browser a turn at each refresh
    // once the sound has enough, rather than a burst of frames of which the inspector would show the last.
    if (soundPaced() && inspectorPaced()) return audioQueued() > audio.resumeS * status.audio.rate;
    if (soundPaced()) return audioQueued() > audio.targetS * status.audio.rate;
    if (clock.startMs === null) clock.startMs = performance.now() - seconds * 1000;
    return seconds * 1000 > performance.now() - clock.startMs;
  }

  async function wait(seconds) {
    if (audio && audio.node) flushSound();
    if (soundPaced() && inspectorPaced()) {
      // The next refresh draws the inspector of this frame (its animation frame was asked for first); a tab
      // out of sight has none, and goes on after a while.
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, 100);
        requestAnimationFrame(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    } else if (soundPaced()) {
      while (audioQueued() > audio.resumeS * status.audio.rate && !loopWake.asked)
        await new Promise((resolve) => audio.waiters.push(resolve));
    } else if (paced()) {
      const now = performance.now();
      // Far behind (a hidden tab's slowed timers): go on from here rather than race to catch up.
      if (now - clock.startMs - seconds * 1000 > 250) clock.startMs = now - seconds * 1000;
      const ahead = seconds * 1000 - (now - clock.startMs);
      if (ahead > 1) await new Promise((resolve) => setTimeout(resolve, ahead));
      else await nextTask();
    } else {
      await nextTask();
    }
    loopWake.asked = false;
    clock.sliceStartMs = performance.now();
  }

  // ---- The module's calls ----

  let options;
  let module;

  const pageApi = {
    showText(text, asking) {
      showText(text);
      progress.hidden = true;
      if (asking) {
        status.state = 'question';
        if (status.questionMs === null) status.questionMs = performance.now();
        answers.hidden = false;
      }
    },
    waitKey() {
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    startSound,
    frame: takeFrame,
    sound(ptr, frames) {
      if (!audio || !audio.node) return;
      queueSound(module.HEAPF32.subarray(ptr >> 2, (ptr >> 2) + 2 * frames));
    },
    pollKeys() {
      const bits = (escDown ? 1 : 0) | (escUp ? 2 : 0);
      escDown = false;
      escUp = false;
      return bits;
    },
    shouldWait,
    wait,
    ended(exitStatus, text, hashes) {
      status.exitStatus = exitStatus;
      status.state = 'ended';
      status.endMs = performance.now();
      endSound();
      showText(text);
      answers.hidden = true;
      document.title = exitStatus === 0 ? 'Zorvante (the show has ended)' : 'Zorvante (the show could not run)';
      if (options.hashes) {
        const list = $('frame-hashes');
        list.textContent = hashes;
        list.hidden = false;
      }
    },
  };

  // ---- The viewer's controls: the keys, the bar over the picture, the timeline, help, the info line ----
  //
  // The run decides what a control does (session/controls.h, in the module): the page names the key or the
  // button and the frame on screen, and carries out only what is its own (full screen, the aspect, saving a
  // screenshot, a link). Paused, the show's loop holds at the frame on screen and makes no frames; frame on
  // and back, the step keys and the timeline are seeks, after which the frames and the sound begin anew from
  // the frame gone to (seeked), the sound with a short fade at either end (audio-worklet.js).

  const CONTROLS_HIDE_MS = 2000;
  // The picture's shape on the screen: 4:3 as the VGA's monitor showed it, or square pixels (16:10).
  const ASPECT_4_3 = 4 / 3;
  const ASPECT_SQUARE = WIDTH / HEIGHT;
  let pictureAspect = ASPECT_4_3;

  const controlsBar = $('controls');
  const timelineView = $('timeline');
  const timelineTrack = $('timeline-track');
  const timelineDone = $('timeline-done');
  const timelineHead = $('timeline-head');
  const timelineMarks = $('timeline-marks');
  const timelineTip = $('timeline-tip');
  const timeLabel = $('time-label');
  const infoLine = $('info-line');
  const helpPanel = $('help-panel');
  const toastView = $('toast');

  // What the run's controls show, as the module last said (zorvante_view).
  const view = {paused: false, info: false, help: false, inspector: false, scrubbing: false, controls: false,
                seeking: false};
  status.view = view;
  status.aspect = '4:3';
  status.firstShown = null;  // the number of the run's first shown frame
  status.shownFrame = -1;  // the number of the frame presented last
  status.showingFrom = null;  // the first frame shown after the latest seek
  status.heldFrame = null;  // the frame the show holds at, while it does
  status.seekMs = [];  // the time each seek took, from the ask to the frame held or shown (the latest 64)
  status.seeks = 0;  // seeks landed
  let holdWaiter = null;
  const loopWake = {asked: false};
  // The latest frames' numbers and moments, to tell which one is on screen.
  const recent = [];
  let shownSlot = null;
  let timeline = null;  // {length, steps: [{step, name, first}]} once the run knows the whole show
  let seekAskedMs = null;

  // A call into the module while the show's loop is held or waiting (so ccall, which would wait for the
  // loop, will not do): the exported function itself, a string argument in the module's text buffer.
  const encoder = new TextEncoder();
  function call(name, ret, types, args) {
    const values = args.map((a, i) => {
      if (types[i] !== 'string') return a;
      const at = module._zorvante_text_buffer();
      const bytes = encoder.encode(a).subarray(0, 255);
      module.HEAPU8.set(bytes, at);
      module.HEAPU8[at + bytes.length] = 0;
      return at;
    });
    const value = module[`_${name}`](...values);
    return ret === 'string' ? module.UTF8ToString(value) : value;
  }
  const controlsLive = () => Boolean(module) && status.state === 'show' && view.controls;

  function noteFrame(number, seconds) {
    if (status.firstShown === null) status.firstShown = number;
    recent.push({number, seconds});
    if (recent.length > 64) recent.shift();
    // Playing, a seek has landed once its first frame is made.
    if (seekAskedMs !== null && !view.paused && !view.scrubbing) seekLanded();
  }

  function seekLanded() {
    status.seekMs.push(performance.now() - seekAskedMs);
    if (status.seekMs.length > 64) status.seekMs.shift();
    seekAskedMs = null;
    ++status.seeks;
  }

  function noteShown(slot) {
    shownSlot = slot;
    status.shownFrame = slot.number;
  }

  // The moment being heard (or, silent, the wall clock's) on the clock of the showing, in seconds.
  function heardSeconds() {
    if (audio && audio.node && status.audio.rate) return audioHeardFrame() / status.audio.rate;
    return clock.startMs === null ? -1 : (performance.now() - clock.startMs) / 1000;
  }

  // The frame on screen: the one held, or the newest whose moment has come (a picture equal to the one
  // before is not drawn again, but its frame is on screen as much as the first).
  function frameOnScreen() {
    if (status.heldFrame !== null) return status.heldFrame;
    if (!recent.length) return Math.max(0, status.shownFrame);
    if (!paced()) return recent[recent.length - 1].number;
    const limit = heardSeconds();
    for (let k = recent.length - 1; k >= 0; --k) if (recent[k].seconds <= limit) return recent[k].number;
    return recent[0].number;
  }

  // The show's loop, waiting for the sound to drain or held, goes on at once.
  function wakeLoop() {
    loopWake.asked = true;
    if (holdWaiter) holdWaiter();
    if (audio) {
      const waiters = audio.waiters;
      audio.waiters = [];
      for (const w of waiters) w();
    }
  }

  function refreshView() {
    const v = JSON.parse(call('zorvante_view', 'string', [], []));
    if (!v) return;
    const wasQuiet = view.paused || view.scrubbing;
    Object.assign(view, v);
    const quiet = view.paused || view.scrubbing;
    if (quiet !== wasQuiet) {
      // The sound fades out and holds while paused or scrubbing; silent, the clock starts again from the frame
      // the show goes on from.
      if (audio && audio.node) audio.node.port.postMessage({paused: quiet});
      if (!quiet) clock.startMs = null;
    }
    if (navigator.mediaSession) navigator.mediaSession.playbackState = view.paused ? 'paused' : 'playing';
    renderControls();
  }

  // What the run handed back for a key or button: "no" (not a control now), "done", or the control the page
  // carries out itself.
  function carryOut(done) {
    if (done === 'no') return false;
    if (done === 'fullscreen') toggleFullscreen();
    else if (done === 'aspect') toggleAspect();
    else if (done === 'screenshot') saveScreenshot();
    refreshView();
    if (view.seeking) seekAskedMs = performance.now();
    wakeLoop();
    return true;
  }

  function pressButton(name) {
    if (!controlsLive()) return false;
    return carryOut(call('zorvante_button', 'string', ['string', 'number'], [name, frameOnScreen()]));
  }

  // A key while the show is on: a control, or nothing to the page (ESC and the rest go on to the show).
  function onControlKey(e) {
    if (!controlsLive()) return false;
    if (e.key === 'Escape') {
      // The show's PC must run on to see ESC.
      if (view.paused && !e.repeat) pressButton('pause');
      return false;
    }
    const done = call('zorvante_key', 'string', ['string', 'number', 'number'],
                      [e.key, frameOnScreen(), e.repeat ? 1 : 0]);
    if (done === 'no') return false;
    e.preventDefault();
    carryOut(done);
    return true;
  }

  // The show's loop holds at frame `number`: it is drawn now, as the sound's clock does not move.
  function hold(number) {
    status.heldFrame = number;
    if (view.inspector) {
      wakeForFrame();
    } else if (newestSlot >= 0 && newestSlot !== presentedSlot) {
      present(slots[newestSlot]);
      presentedSlot = newestSlot;
    }
    if (seekAskedMs !== null) seekLanded();
    scrub.inFlight = false;
    if (scrub.active && scrub.next !== null) queueMicrotask(() => scrubTo(scrub.next, true));
    scheduleUi();
    return new Promise((resolve) => {
      holdWaiter = () => {
        holdWaiter = null;
        status.heldFrame = null;
        resolve();
      };
    });
  }

  // After a seek the frames and the sound begin anew, at 0 seconds, from frame `first`.
  function seeked(first) {
    for (const slot of slots) if (slot) slot.seconds = Infinity;
    newestSlot = -1;
    presentedSlot = -1;
    wantFrame = true;
    recent.length = 0;
    clock.startMs = null;
    if (audio && audio.node) {
      soundPendingFrames = 0;
      audio.pushed = 0;
      audio.report = null;
      audio.stream += 1;
      audio.node.port.postMessage({stream: audio.stream, from: first});
    }
    status.showingFrom = first;
  }

  // Draws the held frame again after the canvas was laid out anew (which clears it).
  function presentHeld() {
    if (status.heldFrame === null || newestSlot < 0) return;
    present(slots[newestSlot]);
    presentedSlot = newestSlot;
  }
  window.addEventListener('resize', () => {
    if (status.state === 'show') presentHeld();
  });

  function toggleAspect() {
    pictureAspect = pictureAspect === ASPECT_4_3 ? ASPECT_SQUARE : ASPECT_4_3;
    status.aspect = pictureAspect === ASPECT_4_3 ? '4:3' : 'square';
    if (status.state === 'show') {
      layout();
      presentHeld();
    }
  }

  // ---- Screenshots: the 320 x 200 indexed PNG and the picture as shown (1600 x 1200 at 4:3), as the
  // window's F12 writes them ----

  function pngOf(slot, kx, ky) {
    const at = call('zorvante_picture_buffer', 'number', [], []);
    module.HEAPU8.set(slot.pixels, at);
    module.HEAPU8.set(slot.dac, at + WIDTH * HEIGHT);
    const ptr = call('zorvante_picture_png', 'number', ['number', 'number'], [kx, ky]);
    return module.HEAPU8.slice(ptr, ptr + call('zorvante_png_size', 'number', [], []));
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  }

  function saveScreenshot() {
    if (!shownSlot) return;
    const name = `zorvante_${String(frameOnScreen()).padStart(6, '0')}`;
    const square = pictureAspect !== ASPECT_4_3;
    download(pngOf(shownSlot, 1, 1), `${name}.png`);
    download(pngOf(shownSlot, 5, square ? 5 : 6), `${name}${square ? '_1600x1000' : '_1600x1200'}.png`);
    // With the inspector open, its picture too, named by the frame it shows, as the window's F12 writes it.
    let inspected = '';
    if (view.inspector && inspectorDrawn >= 0) {
      const ptr = call('zorvante_inspector_png', 'number', [], []);
      if (ptr) {
        inspected = `zorvante_${String(inspectorDrawn).padStart(6, '0')}_inspector.png`;
        download(module.HEAPU8.slice(ptr, ptr + call('zorvante_png_size', 'number', [], [])), inspected);
      }
    }
    toast(`Screenshot of frame ${frameOnScreen()}: ${name}.png and the picture as shown` +
          (inspected ? `, and the inspector: ${inspected}` : ''));
  }

  // The hash of the picture on screen (session/frame_hash.h), for the tests.
  status.shownHash = () => {
    if (!shownSlot || !module) return null;
    const at = call('zorvante_picture_buffer', 'number', [], []);
    module.HEAPU8.set(shownSlot.pixels, at);
    module.HEAPU8.set(shownSlot.dac, at + WIDTH * HEIGHT);
    return call('zorvante_picture_hash', 'string', [], []);
  };

  // ---- A link to this moment ----

  let toastTimer = null;
  let preparingShown = false;
  function toast(line, link) {
    toastView.textContent = line;
    if (link) {
      const a = document.createElement('a');
      a.href = link;
      a.textContent = link;
      toastView.append(document.createElement('br'), a);
    }
    toastView.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { toastView.hidden = true; }, link ? 8000 : 3000);
  }

  function linkToThisMoment() {
    const url = new URL(location.href);
    url.searchParams.set('start-at', `f${frameOnScreen()}`);
    const link = url.href;
    status.link = link;
    // Shown at once: the clipboard may ask the viewer first, or never answer.
    toast('Link to this moment:', link);
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(link).then(() => {
        if (status.link === link) toast('Link to this moment, copied:', link);
      }, () => {});
    }
  }

  // ---- The bar: shown on a mouse move or a tap, hidden after CONTROLS_HIDE_MS ----

  let barShown = false;
  let overBar = false;
  let hideTimer = null;

  function showControls() {
    if (!controlsLive()) return;
    if (!barShown) {
      barShown = true;
      controlsBar.hidden = false;
      $('stage').classList.remove('idle');
    }
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideControls, CONTROLS_HIDE_MS);
    scheduleUi();
  }

  function hideControls() {
    if (overBar || scrub.active) {
      hideTimer = setTimeout(hideControls, CONTROLS_HIDE_MS);
      return;
    }
    barShown = false;
    controlsBar.hidden = true;
    timelineTip.hidden = true;
    $('stage').classList.add('idle');
  }

  $('stage').addEventListener('pointermove', (e) => {
    if (e.pointerType === 'mouse') showControls();
  });
  $('stage').addEventListener('pointerdown', () => showControls());
  // A double click on the bar is two clicks on it, not full screen.
  controlsBar.addEventListener('dblclick', (e) => e.stopPropagation());
  controlsBar.addEventListener('pointerenter', () => { overBar = true; });
  controlsBar.addEventListener('pointerleave', () => { overBar = false; });
  controlsBar.addEventListener('click', (e) => {
    const button = e.target.closest('button');
    if (!button) return;
    if (button.dataset.control) pressButton(button.dataset.control);
    else if (button.dataset.page === 'link') linkToThisMoment();
    // The keys stay the show's: a focused button would take SPACE and RETURN.
    button.blur();
  });
  helpPanel.addEventListener('click', (e) => {
    if (e.target.closest('button[data-control]')) pressButton('help');
  });

  function renderControls() {
    controlsBar.classList.toggle('paused', view.paused);
    const play = controlsBar.querySelector('[data-control="pause"]');
    play.setAttribute('aria-label', view.paused ? 'Play (P)' : 'Pause (P)');
    play.title = play.getAttribute('aria-label');
    controlsBar.querySelector('[data-control="info"]').setAttribute('aria-pressed', String(view.info));
    controlsBar.querySelector('[data-control="help"]').setAttribute('aria-pressed', String(view.help));
    controlsBar.querySelector('[data-control="inspector"]').setAttribute('aria-pressed', String(view.inspector));
    showInspector(view.inspector);
    const aspect = controlsBar.querySelector('[data-control="aspect"]');
    aspect.textContent = pictureAspect === ASPECT_4_3 ? '4:3' : '1:1';
    aspect.title = pictureAspect === ASPECT_4_3 ? 'Aspect: 4:3 (A for square pixels)' : 'Aspect: square pixels (A for 4:3)';
    infoLine.hidden = !view.info;
    inspectorLine.classList.toggle('below-info', view.info);
    helpPanel.hidden = !view.help;
    scheduleUi();
  }

  // ---- The timeline ----

  const scrub = {active: false, inFlight: false, next: null};

  function frameUnder(clientX) {
    const box = timelineTrack.getBoundingClientRect();
    const width = Math.max(1, Math.round(box.width));
    const x = Math.min(width - 1, Math.max(0, Math.round(clientX - box.left)));
    return call('zorvante_timeline_frame_at', 'number', ['number', 'number'], [x, width]);
  }

  // Dragging, at most one seek is on its way: a newer place waits until the one before is shown.
  function scrubTo(frame, down) {
    if (down && scrub.inFlight) {
      scrub.next = frame;
      return;
    }
    scrub.next = null;
    scrub.inFlight = down;
    call('zorvante_seek', null, ['number', 'number'], [frame, down ? 1 : 0]);
    seekAskedMs = performance.now();
    refreshView();
    wakeLoop();
  }

  function stepAt(frame) {
    let at = null;
    for (const s of timeline.steps) if (s.first <= frame) at = s;
    return at;
  }

  timelineView.addEventListener('pointerdown', (e) => {
    if (!controlsLive() || !timeline) return;
    e.preventDefault();
    timelineView.setPointerCapture(e.pointerId);
    scrub.active = true;
    scrubTo(frameUnder(e.clientX), true);
  });
  timelineView.addEventListener('pointermove', (e) => {
    if (!controlsLive() || !timeline) return;
    const frame = frameUnder(e.clientX);
    if (scrub.active) scrubTo(frame, true);
    const step = stepAt(frame);
    timelineTip.textContent = `${step ? `${step.step} ${step.name}  ` : ''}${call('zorvante_frame_time', 'string', ['number'], [frame])}`;
    const box = timelineTrack.getBoundingClientRect();
    timelineTip.style.left = `${Math.min(Math.max(e.clientX - box.left, 0), box.width)}px`;
    timelineTip.hidden = false;
  });
  timelineView.addEventListener('pointerleave', () => { timelineTip.hidden = true; });
  const endScrub = (e) => {
    if (!scrub.active) return;
    scrub.active = false;
    scrub.inFlight = false;
    scrubTo(frameUnder(e.clientX), false);
  };
  timelineView.addEventListener('pointerup', endScrub);
  timelineView.addEventListener('pointercancel', endScrub);

  function buildTimeline() {
    timelineMarks.textContent = '';
    const last = Math.max(1, timeline.length - 1);
    // Steps that begin at the same frame (the change of music and the tunnel) share one mark.
    const marks = new Map();
    for (const s of timeline.steps) {
      const names = marks.get(s.first) || [];
      names.push(`${s.step} ${s.name}`);
      marks.set(s.first, names);
    }
    for (const [first, names] of marks) {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${first / last * 100}%`;
      mark.title = names.join(', ');
      timelineMarks.append(mark);
    }
  }

  function buildHelp() {
    const list = JSON.parse(call('zorvante_key_list', 'string', [], []));
    const table = $('key-list');
    table.textContent = '';
    for (const [keys, action] of list) {
      const row = table.insertRow();
      const k = document.createElement('th');
      k.textContent = keys;
      row.append(k);
      row.insertCell().textContent = action;
    }
    status.keyList = list;
  }

  function setUpMediaSession() {
    const session = navigator.mediaSession;
    if (!session) return;
    try {
      if (typeof MediaMetadata === 'function') session.metadata = new MediaMetadata({title: 'Zorvante'});
      session.setActionHandler('play', () => { if (view.paused) pressButton('pause'); });
      session.setActionHandler('pause', () => { if (!view.paused) pressButton('pause'); });
    } catch (e) {
      console.warn(`zorvante: media keys are not available (${e.message})`);
    }
  }

  // ---- What the bar and the info line show, at each animation frame while either is up ----

  let uiScheduled = false;
  const refreshTimes = [];
  function scheduleUi() {
    if (uiScheduled) return;
    uiScheduled = true;
    requestAnimationFrame(uiFrame);
  }

  function uiFrame(now) {
    uiScheduled = false;
    if (!controlsLive() || !timeline) return;
    refreshTimes.push(now);
    if (refreshTimes.length > 61) refreshTimes.shift();
    const frame = frameOnScreen();
    if (barShown) {
      timeLabel.textContent = call('zorvante_time_label', 'string', ['number'], [frame]);
      const share = `${frame / Math.max(1, timeline.length - 1) * 100}%`;
      timelineDone.style.width = share;
      timelineHead.style.left = share;
      timelineView.setAttribute('aria-valuenow', String(frame));
    }
    if (view.info) {
      // The display's refresh, from the animation frames of the latest second.
      const n = refreshTimes.length - 1;
      const hz = n >= 10 ? n * 1000 / (refreshTimes[n] - refreshTimes[0]) : 0;
      infoLine.textContent = call('zorvante_info_line', 'string', ['number', 'number'], [frame, hz]);
    }
    if (barShown || view.info) scheduleUi();
    else refreshTimes.length = 0;
  }

  // The controls come with the show's first frame, once the run knows the whole show.
  function watchForShow() {
    if (status.state === 'ended' || status.state === 'error') return;
    if (module && status.state === 'show' && !timeline) {
      refreshView();
      const t = JSON.parse(call('zorvante_timeline', 'string', [], []));
      if (t && view.controls) {
        status.load.controls = performance.now();
        if (preparingShown) toastView.hidden = true;
        preparingShown = false;
        timeline = t;
        status.timeline = t;
        buildTimeline();
        buildHelp();
        setUpMediaSession();
        timelineView.setAttribute('aria-valuemax', String(t.length - 1));
        document.body.classList.add('has-controls');
        renderControls();
        return;
      }
    }
    requestAnimationFrame(watchForShow);
  }
  requestAnimationFrame(watchForShow);

  // For the benchmark: the bytes the module's memory holds.
  status.wasmBytes = () => (module ? module.HEAPU8.length : 0);

  // For the tests and the benchmark: a seek to `frame` from the timeline, and the milliseconds until the
  // show holds there (while paused) or shows it.
  status.seekTo = (frame) => new Promise((resolve) => {
    const before = status.seeks;
    scrubTo(frame, false);
    const check = () => {
      if (status.seeks > before) resolve(status.seekMs[status.seekMs.length - 1]);
      else setTimeout(check, 1);
    };
    check();
  });

  // The module's calls for the controls.
  Object.assign(pageApi, {
    hold,
    seeked,
    // The rate the sound will play at, for the answer `key` (a BIOS key word); the output opens now, and
    // plays once startSound has it running.
    prepareSound(key) {
      if (key === KEY_RETURN || options.unpaced || !soundAvailable()) return 0;
      return openAudio().context.sampleRate;
    },
    // The run goes through the whole show once, unseen, for the timeline (after its first frame, the black
    // screen of the mode set): say so, and let it be drawn before the thread is gone for that while.
    async preparing() {
      status.load.survey = performance.now();
      toast('Preparing the timeline: the show runs through once, unseen…');
      preparingShown = true;
      await new Promise((resolve) => {
        requestAnimationFrame(() => setTimeout(resolve, 0));
        setTimeout(resolve, 100);
      });
    },
    fail,
  });
  const endedBeforeControls = pageApi.ended;
  pageApi.ended = (...args) => {
    controlsBar.hidden = true;
    infoLine.hidden = true;
    helpPanel.hidden = true;
    document.body.classList.remove('has-controls');
    endedBeforeControls(...args);
  };

  // ---- Debug line: frames, the sound's depth and underruns, once a second ----

  function startDebug() {
    debugView.hidden = false;
    let lastFrames = 0;
    let lastPresented = 0;
    setInterval(() => {
      const a = status.audio;
      const line = `${status.state}: frame ${status.framesShown}, ${status.framesShown - lastFrames} shown/s, ` +
          `${status.framesPresented - lastPresented} presented/s; sound ${a.rate} Hz, depth ${a.depthMs.toFixed(1)} ms ` +
          `(min ${Number.isFinite(a.minDepthMs) ? a.minDepthMs.toFixed(1) : '-'} ms), underruns ${a.underruns}, ` +
          `dropped ${a.dropped}`;
      lastFrames = status.framesShown;
      lastPresented = status.framesPresented;
      status.audio.minDepthMs = Infinity;
      debugView.textContent = line;
      console.log(`zorvante: ${line}`);
    }, 1000);
  }

  // ---- Loading: the module and the data file side by side, with progress ----

  // Thousands with commas (toLocaleString's first call costs some 15 ms).
  function formatKb(bytes) {
    return `${String(Math.round(bytes / 1024)).replace(/\B(?=(\d{3})+$)/g, ',')} KB`;
  }

  async function fetchData() {
    let response;
    try {
      response = await (early.data || fetch(DATA_FILE));
    } catch (e) {
      const hint = location.protocol === 'file:' ? '; open the page through a web server (scripts/serve-web)' : '';
      throw new Error(`${DATA_FILE}: cannot be fetched (${e.message})${hint}`);
    }
    if (response.status === 404)
      throw new Error(`${DATA_FILE}: not found beside the page (HTTP 404); put the show's data file in the page's folder`);
    if (!response.ok) throw new Error(`${DATA_FILE}: cannot be fetched (HTTP ${response.status} ${response.statusText})`);
    // A compressed body's Content-Length counts the bytes on the wire, not those the stream gives.
    const coded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
    const total = coded ? 0 : Number(response.headers.get('Content-Length')) || 0;
    progress.hidden = !total;
    const chunks = [];
    let received = 0;
    const reader = response.body.getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.length;
      consoleView.textContent = total
        ? `Loading ${DATA_FILE}: ${formatKb(received)} of ${formatKb(total)}`
        : `Loading ${DATA_FILE}: ${formatKb(received)}`;
      if (total) progressBar.style.width = `${Math.min(100, received / total * 100)}%`;
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return bytes;
  }

  // What index.html began before the scripts came: the data file's fetch and the module's compilation.
  const early = window.zorvanteEarly || {};

  // The module's instantiation from the compilation index.html began, or else from its bytes (a server that
  // does not say application/wasm defeats the streaming compilation). index.html chose the SIMD build or the
  // plain one.
  const wasmFile = early.wasmFile || 'zorvante.wasm';
  function instantiateWasm(imports, receive) {
    const fromBytes = () => fetch(wasmFile).then((r) => {
      if (!r.ok) throw new Error(`HTTP ${r.status} ${r.statusText}`);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.instantiate(bytes, imports)).then((result) => result.instance);
    (early.wasm || Promise.reject(new Error('no early compilation')))
      .then((compiled) => WebAssembly.instantiate(compiled, imports), fromBytes)
      .then((instance) => receive(instance))
      .catch((e) => fail(`${wasmFile}: cannot be loaded (${e.message || e}); build the page with scripts/build-web`));
    return {};
  }

  // ---- Offline and installable: the service worker keeps this build's files (service-worker.js) ----

  // Registered once the show can start, so that its first fetches revalidate what this load has just cached.
  // Browsers run service workers only on secure pages (https, or http from this machine).
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || window.isSecureContext === false) return;
    navigator.serviceWorker.register('service-worker.js').then(
      () => { status.offline = 'registered'; },
      (e) => console.warn(`zorvante: the page cannot be kept for offline use (${e.message || e})`));
  }

  async function main() {
    try {
      options = parseOptions(new URLSearchParams(location.search));
    } catch (e) {
      fail(e.message);
      return;
    }
    if (options.debug) startDebug();
    if (location.protocol === 'file:') {
      fail('This page was opened as a file, and browsers do not let such a page fetch the show\'s data: ' +
           'serve its folder instead (scripts/serve-web DIR) and open the address that prints.');
      return;
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('This browser has no WebAssembly (or it is turned off), which the show runs on: ' +
           'open the page in a browser that has it.');
      return;
    }
    if (!soundAvailable()) noteNoSound();
    if (typeof createZorvante !== 'function') {
      fail('zorvante.js: missing or broken beside the page (build the page with scripts/build-web)');
      return;
    }
    const modulePromise = createZorvante({
      page: pageApi,
      instantiateWasm,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
    });
    let bytes;
    try {
      [bytes, module] = await Promise.all([
        fetchData().then((b) => { status.load.data = performance.now(); return b; }),
        modulePromise.then((m) => { status.load.module = performance.now(); return m; })]);
    } catch (e) {
      fail(e.message || String(e));
      return;
    }
    const at = module.ccall('zorvante_data_buffer', 'number', ['number'], [bytes.length]);
    module.HEAPU8.set(bytes, at);
    const problem = module.ccall('zorvante_check_data', 'string', [], []);
    if (problem) {
      fail(problem);
      return;
    }
    if (options.startAt !== null) {
      const wrong = module.ccall('zorvante_check_start_at', 'string', ['string'], [options.startAt]);
      if (wrong) {
        fail(`option 'start-at': ${wrong}`);
        return;
      }
    }
    status.load.checked = performance.now();
    keepForOffline();
    progress.hidden = true;
    consoleView.textContent = '';
    status.load.run = performance.now();
    await module.ccall('zorvante_run', 'number', ['number', 'number', 'number', 'number', 'string'],
                       [options.soundKey, options.gusBase, options.escAtFrame, options.hashes ? 1 : 0,
                        options.startAt || ''],
                       {async: true});
  }

  main();
})();
