// Audio worklet thread. Hands the worker what the page's sound source (the microphone, or a
// file played into it) gives: about 20 ms of frames at a time, interleaved, of every channel
// (the worker mixes them to mono) or of the one channel chosen; straight to the worker over
// the port the page gave it, never through the page's thread.
"use strict";

const ChunkSeconds = 0.02;

class CaptureProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.worker = null;
    this.channel = 0;  // 0: all of them
    this.chunkFrames = Math.round(sampleRate * ChunkSeconds);
    this.chunk = null;
    this.channels = 0;
    this.filled = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.kind === "port") this.worker = message.port;
      if ("channel" in message) this.channel = message.channel;
    };
  }

  send() {
    if (this.filled > 0 && this.worker) {
      const frames = this.chunk.slice(0, this.filled * this.channels);
      this.worker.postMessage({frames, channels: this.channels}, [frames.buffer]);
    }
    this.filled = 0;
  }

  process(inputs) {
    const input = inputs[0];
    if (!this.worker || !input || input.length === 0) return true;
    const chosen = this.channel > 0 && this.channel <= input.length ? [input[this.channel - 1]]
                                                                    : input;
    if (chosen.length !== this.channels) {
      this.send();
      this.channels = chosen.length;
      this.chunk = new Float32Array(this.chunkFrames * this.channels);
    }
    const frames = chosen[0].length;
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < this.channels; ++c) this.chunk[this.filled * this.channels + c] = chosen[c][i];
      if (++this.filled === this.chunkFrames) this.send();
    }
    return true;
  }
}

registerProcessor("capture", CaptureProcessor);
