// Page thread. Starts the machine's worker with the input the address names (?input= as the
// command line's --input: default for the microphone, default@N for its channel N, tone:HZ,
// none), draws what the worker posts, hands it the keys, opens the sound (the microphone, or
// an audio file picked or dropped, decoded by the browser) into the audio worklet, and says in
// the status line under the screen whatever keeps the card from hearing. Also what a test
// reads of the page (window.quorv).
"use strict";

const Unsupported =
    "This browser cannot run the tuner: it needs WebAssembly, workers and audio worklets, " +
    "which every current Chrome, Edge, Firefox and Safari has.";
const PressToStart = "The browser holds the sound until you act: press a key to start the sound.";
const UsageExitCode = 2;  // the address named an input the tuner does not take

const statusLine = document.getElementById("status");
const linesRegion = document.getElementById("lines");
const channelChoice = document.getElementById("channel");
const filePicker = document.getElementById("file");

let screen = null;
let worker = null;
let machineStatus = "";  // what the worker says the card hears
let chosenInput = "";    // what the address chose, said while the worker says nothing
let soundProblem = "";   // what keeps the sound from the card, with what to do
let ended = null;
const spokenLines = [];

// The sound: one context, the worklet, and the source that feeds it.
const sound = {context: null, node: null, source: null, stream: null, generation: 0,
               channels: 1, name: "", running: false, reason: "", workletReady: null};

function showStatus() {
  let text = soundProblem || machineStatus || (chosenInput ? "card input: " + chosenInput : "");
  if (ended) text = ended;
  statusLine.textContent = text;
  statusLine.className = soundProblem || ended ? "" : "fine";
}

function tellWorker() {
  if (!worker) return;
  worker.postMessage({kind: "stream", running: sound.running, generation: sound.generation,
                      rate: sound.context ? sound.context.sampleRate : 0,
                      channels: sound.channels, name: sound.name, reason: sound.reason});
}

// The stream runs, or why it does not; a stream that runs again is a new one to the machine.
function setSound(running, reason) {
  if (running && !sound.running) ++sound.generation;
  sound.running = running;
  sound.reason = running ? "" : reason;
  soundProblem = running ? "" : reason;
  tellWorker();
  showStatus();
}

function contextChanged() {
  if (!sound.context || !sound.source) return;
  // A microphone taken away stays away, whatever the context does.
  if (sound.stream && sound.stream.getAudioTracks().every((track) => track.readyState === "ended")) {
    return;
  }
  if (sound.context.state === "running") {
    setSound(true, "");
  } else {
    setSound(false, PressToStart);
  }
}

async function openContext() {
  if (!sound.context) {
    sound.context = new AudioContext();
    sound.context.onstatechange = contextChanged;
    sound.workletReady = sound.context.audioWorklet.addModule("capture_worklet.js");
  }
  await sound.workletReady;
  if (!sound.node) {
    sound.node = new AudioWorkletNode(sound.context, "capture", {numberOfInputs: 1,
                                                                 numberOfOutputs: 1});
    // A node must lead somewhere to be run: a silent gain into the speakers.
    const mute = sound.context.createGain();
    mute.gain.value = 0;
    sound.node.connect(mute).connect(sound.context.destination);
  }
}

function connectWorker() {
  const channel = new MessageChannel();
  sound.node.port.postMessage({kind: "port", port: channel.port1}, [channel.port1]);
  worker.postMessage({kind: "audio-port", port: channel.port2}, [channel.port2]);
}

function dropSource() {
  if (sound.source) sound.source.disconnect();
  if (sound.stream) sound.stream.getTracks().forEach((track) => track.stop());
  sound.source = null;
  sound.stream = null;
}

function microphoneProblem(error) {
  switch (error && error.name) {
    case "NotAllowedError":
    case "SecurityError":
      return "The microphone was refused: allow the microphone for this page " +
             "(the icon in the address bar), then reload the page.";
    case "NotFoundError":
    case "OverconstrainedError":
      return "No microphone was found: plug one in, then reload the page.";
    case "NotReadableError":
    case "AbortError":
      return "The microphone could not be opened (another program may hold it): free it, " +
             "then reload the page.";
    default:
      return "The microphone could not be opened (" + (error && error.message || error) +
             "): reload the page to try again.";
  }
}

function chooseChannels(count) {
  channelChoice.length = 1;
  for (let c = 1; c <= count; ++c) channelChoice.add(new Option("channel " + c, String(c)));
  channelChoice.disabled = count <= 1;
}

async function openMicrophone(channel) {
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
    setSound(false, "This page cannot reach a microphone here: open it from localhost or " +
                    "over https.");
    return;
  }
  setSound(false, "Waiting for the microphone: allow the microphone for this page.");
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({audio: {
      echoCancellation: false, noiseSuppression: false, autoGainControl: false,
      channelCount: {ideal: 2}}});
  } catch (error) {
    setSound(false, microphoneProblem(error));
    return;
  }
  await openContext();
  dropSource();
  sound.stream = stream;
  const track = stream.getAudioTracks()[0];
  const settings = track.getSettings ? track.getSettings() : {};
  sound.channels = settings.channelCount || 1;
  sound.name = "microphone: " + (track.label || "default");
  track.onended = () => setSound(false, "The microphone was taken away: plug it in again, " +
                                        "then reload the page.");
  chooseChannels(sound.channels);
  if (channel > 0 && channel <= sound.channels) channelChoice.value = String(channel);
  sound.node.port.postMessage({kind: "channel", channel: Number(channelChoice.value)});
  sound.node.channelCount = sound.channels;
  sound.node.channelCountMode = "explicit";
  sound.node.channelInterpretation = "discrete";
  sound.source = sound.context.createMediaStreamSource(stream);
  sound.source.connect(sound.node);
  connectWorker();
  contextChanged();
}

// A file is played, looped, into the worklet: the card hears it as the microphone would.
async function openFile(file) {
  try {
    await openContext();
    const buffer = await sound.context.decodeAudioData(await file.arrayBuffer());
    chosenInput = "";
    startMachine("default");
    dropSource();
    const player = sound.context.createBufferSource();
    player.buffer = buffer;
    player.loop = true;
    sound.channels = buffer.numberOfChannels;
    sound.name = "file: " + file.name;
    chooseChannels(sound.channels);
    sound.node.port.postMessage({kind: "channel", channel: 0});
    sound.node.channelCount = sound.channels;
    sound.node.channelCountMode = "explicit";
    sound.node.channelInterpretation = "discrete";
    player.connect(sound.node);
    player.start();
    sound.source = player;
    connectWorker();
    sound.running = false;
    contextChanged();
  } catch (error) {
    soundProblem = "The file " + file.name + " could not be decoded as audio (" +
                   (error && error.message || error) + "): choose another.";
    showStatus();
  }
}

function onWorkerMessage(event) {
  const message = event.data;
  switch (message.kind) {
    case "glyphs":
      screen.setGlyphs(message.glyphs);
      break;
    case "screen":
      screen.show(message.cells, message.cursor);
      break;
    case "lines": {
      const lines = message.text.replace(/\n$/, "").split("\n");
      for (const line of lines) {
        spokenLines.push(line);
        const p = document.createElement("p");
        p.textContent = line;
        linesRegion.appendChild(p);
      }
      break;
    }
    case "status":
      machineStatus = message.text ? "card input: " + message.text : "";
      showStatus();
      break;
    case "ended":
      if (message.exitCode === UsageExitCode) {
        ended = "The tuner cannot start: " + message.message +
                ". Correct the address's ?input= and load the page again.";
      } else {
        ended = "The tuner has ended" + (message.exitCode ? " (status " + message.exitCode + ")" : "") +
                (message.message ? ": " + message.message : "") + ". Reload the page to start again.";
      }
      showStatus();
      break;
  }
}

function startMachine(input) {
  if (worker) worker.terminate();
  ended = null;
  machineStatus = "";
  spokenLines.length = 0;
  linesRegion.textContent = "";
  sound.generation = 0;
  sound.running = false;
  worker = new Worker("machine_worker.js");
  worker.onmessage = onWorkerMessage;
  worker.onerror = (error) => {
    ended = "The tuner could not run: " + (error.message || "its script failed") + ".";
    showStatus();
  };
  worker.postMessage({kind: "start", input});
  tellWorker();
  showStatus();
}

function onKey(event) {
  if (event.target === filePicker || event.target === channelChoice || event.metaKey) return;
  if (sound.context && sound.context.state !== "running" && sound.source) sound.context.resume();
  if (!worker || ended) return;
  worker.postMessage({kind: "key", key: event.key, ctrl: event.ctrlKey, alt: event.altKey,
                      shift: event.shiftKey});
  event.preventDefault();
}

function supported() {
  return typeof WebAssembly === "object" && typeof Worker === "function" &&
         typeof AudioWorkletNode === "function" && typeof MessageChannel === "function";
}

function main() {
  if (!supported()) {
    statusLine.textContent = Unsupported;
    return;
  }
  screen = new ScreenCanvas(document.getElementById("screen"));
  const input = new URLSearchParams(location.search).get("input") || "default";
  const microphone = /^(default|mic)(@(\d+))?$/.exec(input);
  if (!microphone) chosenInput = input === "none" ? "none (no sound card)" : input;
  startMachine(microphone ? "default" : input);
  if (microphone) openMicrophone(Number(microphone[3] || 0));

  document.addEventListener("keydown", onKey);
  document.addEventListener("pointerdown", () => {
    if (sound.context && sound.context.state !== "running" && sound.source) sound.context.resume();
  });
  channelChoice.addEventListener("change", () => {
    if (sound.node) sound.node.port.postMessage({kind: "channel", channel: Number(channelChoice.value)});
  });
  filePicker.addEventListener("change", () => {
    if (filePicker.files.length > 0) openFile(filePicker.files[0]);
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    if (event.dataTransfer.files.length > 0) openFile(event.dataTransfer.files[0]);
  });
}

// What a test reads of the page.
window.quorv = {
  screenText: () => (screen ? screen.text() : []),
  cells: () => (screen ? Array.from(screen.cells) : []),
  lines: () => spokenLines.slice(),
  liveRegionText: () => Array.from(linesRegion.children, (p) => p.textContent),
  status: () => statusLine.textContent,
  ended: () => ended,
  // The sound held as a browser holds it until the user acts.
  holdSound: () => sound.context && sound.context.suspend(),
};

main();
