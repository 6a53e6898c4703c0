// Worker thread: runs the machine (the WebAssembly), so that the page's thread only draws and
// listens. The page's messages wait in `Inbox` until the machine takes them; it does so on
// each turn of its waits, which give this worker's event loop its turn (Asyncify). The audio
// worklet's frames come straight here over a port of their own.
"use strict";

// Chunks beyond this while the machine computes are dropped, oldest first: a few seconds.
const MaxWaitingChunks = 250;

var Inbox = {
  wake: null,  // ends the machine's sleep, while it sleeps
  keys: [],
  audio: [],
  stream: {running: false, generation: 0, rate: 0, channels: 0, name: "",
           reason: "the page has not started the sound yet"},
};

let machineInput = null;
let runtimeReady = false;

function startIfReady() {
  if (runtimeReady && machineInput !== null) {
    const input = machineInput;
    machineInput = null;
    Module.callMain([input]);
  }
}

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized: () => { runtimeReady = true; startIfReady(); },
  onAbort: (what) => postMessage({kind: "ended", exitCode: 70, message: "the machine stopped: " + what}),
};

function wakeMachine() {
  if (Inbox.wake) Inbox.wake();
}

// Each message wakes the machine once it is in the inbox: the machine runs on at once, from
// within the wake.
onmessage = (event) => {
  const message = event.data;
  switch (message.kind) {
    case "start":
      machineInput = message.input;
      startIfReady();
      break;
    case "key":
      Inbox.keys.push(message);
      break;
    case "stream":
      Inbox.stream = message;
      break;
    case "audio-port":
      message.port.onmessage = (chunk) => {
        Inbox.audio.push({frames: chunk.data.frames, channels: chunk.data.channels,
                          generation: Inbox.stream.generation});
        if (Inbox.audio.length > MaxWaitingChunks) Inbox.audio.shift();
        wakeMachine();
      };
      break;
  }
  wakeMachine();
};

importScripts("quorvantelbrix.js");
