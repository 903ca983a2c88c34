// The page's sound output, on the audio thread: a ring of stereo frames that the page fills with the chip's
// samples (already at this context's rate) and that every render quantum drains. It starts once it holds the
// page's target, counts the quanta it could not fill (underruns), and tells the page, every few quanta, how
// far it has played: the clock that paces the show. Paused, it fades out over FADE_S and stops taking frames
// from the ring; resumed, it fades in again. A new stream (after a seek) fades the old one out over the same
// time, then starts from an empty ring with a fade in, so neither end of it clicks.
'use strict';

const REPORT_EVERY_QUANTA = 8;
const FADE_S = 0.005;

class ZorvanteOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions || {};
    this.prefill = settings.prefillFrames || 0;
    this.capacity = Math.ceil(sampleRate * 2);
    this.ring = new Float32Array(this.capacity * 2);
    this.read = 0;   // frames played (counted from the first one received)
    this.write = 0;  // frames received
    this.playing = false;
    this.ending = false;
    this.underruns = 0;
    this.dropped = 0;
    this.peak = 0;
    this.quanta = 0;
    this.minQueued = Infinity;
    // The gain moves by `step` a frame towards 0 (paused) or 1: a fade of FADE_S.
    this.step = 1 / Math.max(1, Math.round(FADE_S * sampleRate));
    this.gain = 1;
    this.paused = false;
    this.stream = 0;  // which stream the ring holds: the page counts its frames from each one's start
    this.tail = null;  // the old stream's last frames, faded out, played before the new one
    this.tailAt = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.stream !== undefined) this.newStream(message.stream);
      if (message.paused !== undefined) this.paused = message.paused;
      if (message.samples) this.take(message.samples);
      if (message.end) this.ending = true;
    };
  }

  newStream(stream) {
    // What plays on of the old stream: its next frames, down to silence.
    const frames = this.playing && !this.paused ? Math.min(this.write - this.read, Math.ceil(this.gain / this.step)) : 0;
    this.tail = frames > 0 ? new Float32Array(2 * frames) : null;
    this.tailAt = 0;
    for (let i = 0; i < frames; ++i) {
      const at = ((this.read + i) % this.capacity) * 2;
      const g = Math.max(0, this.gain - (i + 1) * this.step);
      this.tail[2 * i] = this.ring[at] * g;
      this.tail[2 * i + 1] = this.ring[at + 1] * g;
    }
    this.stream = stream;
    this.read = 0;
    this.write = 0;
    this.playing = false;
    this.ending = false;
    this.gain = 0;
  }

  take(samples) {
    const frames = samples.length >> 1;
    let peak = this.peak;
    for (let i = 0; i < frames; ++i) {
      // A full ring loses its oldest frame: the page paces well below the capacity, so this is a fault.
      if (this.write - this.read >= this.capacity) {
        ++this.read;
        ++this.dropped;
      }
      const at = (this.write % this.capacity) * 2;
      const left = samples[2 * i];
      const right = samples[2 * i + 1];
      this.ring[at] = left;
      this.ring[at + 1] = right;
      ++this.write;
      const level = Math.max(Math.abs(left), Math.abs(right));
      if (level > peak) peak = level;
    }
    this.peak = peak;
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const left = output[0];
    const right = output.length > 1 ? output[1] : null;
    const n = left.length;
    const queued = this.write - this.read;
    if (!this.playing && queued > 0 && (queued >= this.prefill || this.ending)) this.playing = true;
    let i = 0;
    for (; this.tail && i < n; ++i) {
      left[i] = this.tail[2 * this.tailAt];
      if (right) right[i] = this.tail[2 * this.tailAt + 1];
      if (++this.tailAt * 2 >= this.tail.length) this.tail = null;
    }
    if (this.playing) {
      const target = this.paused ? 0 : 1;
      for (; i < n && this.read < this.write; ++i) {
        if (this.gain !== target) this.gain = target ? Math.min(1, this.gain + this.step) : Math.max(0, this.gain - this.step);
        else if (this.paused) break;  // faded out: the ring waits
        const at = (this.read % this.capacity) * 2;
        left[i] = this.ring[at] * this.gain;
        if (right) right[i] = this.ring[at + 1] * this.gain;
        ++this.read;
      }
      if (i < n && !this.ending && !this.paused) ++this.underruns;
    }
    for (; i < n; ++i) {
      left[i] = 0;
      if (right) right[i] = 0;
    }
    if (queued < this.minQueued) this.minQueued = queued;
    if (++this.quanta % REPORT_EVERY_QUANTA === 0) {
      this.port.postMessage({
        stream: this.stream,
        played: this.read,
        received: this.write,
        queued: this.write - this.read,
        minQueued: this.minQueued,
        underruns: this.underruns,
        dropped: this.dropped,
        peak: this.peak,
        // The position moves on only while the ring plays and is not held.
        playing: this.playing && !(this.paused && this.gain === 0),
        time: currentTime,
      });
      this.minQueued = Infinity;
    }
    return true;
  }
}

registerProcessor('zorvante-output', ZorvanteOutput);
