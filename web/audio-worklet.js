// The page's sound output, on the audio thread: a ring of stereo frames that the page fills with the chip's
// samples (already at this context's rate) and that every render quantum drains. It starts once it holds the
// page's target, counts the quanta it could not fill (underruns), and tells the page, every few quanta, how
// far it has played: the clock that paces the show.
'use strict';

const REPORT_EVERY_QUANTA = 8;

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
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.samples) this.take(message.samples);
      if (message.end) this.ending = true;
    };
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
    if (this.playing) {
      const take = Math.min(n, queued);
      for (; i < take; ++i) {
        const at = (this.read % this.capacity) * 2;
        left[i] = this.ring[at];
        if (right) right[i] = this.ring[at + 1];
        ++this.read;
      }
      if (take < n && !this.ending) ++this.underruns;
    }
    for (; i < n; ++i) {
      left[i] = 0;
      if (right) right[i] = 0;
    }
    if (queued < this.minQueued) this.minQueued = queued;
    if (++this.quanta % REPORT_EVERY_QUANTA === 0) {
      this.port.postMessage({
        played: this.read,
        received: this.write,
        queued: this.write - this.read,
        minQueued: this.minQueued,
        underruns: this.underruns,
        dropped: this.dropped,
        peak: this.peak,
        playing: this.playing,
        time: currentTime,
      });
      this.minQueued = Infinity;
    }
    return true;
  }
}

registerProcessor('zorvante-output', ZorvanteOutput);
