"""CPU of the tuner in a browser tab while it listens for a pluck, against the native tuner's
in the same run: both at string 1's prompt, hearing silence (a silent file; in the browser,
Chromium's fake microphone playing it), for the same time. The browser's figures are
Chromium's own per-process CPU (SystemInfo.getProcessInfo): the renderer (the page's thread,
the machine's worker and the audio worklet all run in it), the audio service that captures,
and every process of the browser together. Percentages of one core, medians of RUNS runs.

    web_cpu.py PAGE_DIR BINARY [RUNS]
"""

import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "session"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from session_cpu import PLUCK_WAIT_S, pluck_wait, silent_wav  # noqa: E402
from chromium_pipe import Chromium, find_chromium  # noqa: E402
from web_e2e import Server, menus_shown, wait_for_lines  # noqa: E402

PAST_PAUSE_S = 0.6  # the half-second pause before the tuner listens


def process_cpu(browser):
    """Seconds of CPU so far per process type, summed over the processes of each."""
    totals = {}
    for process in browser.send("SystemInfo.getProcessInfo")["processInfo"]:
        totals[process["type"]] = totals.get(process["type"], 0.0) + process["cpuTime"]
    return totals


def browser_listening(page_dir, silence):
    with Server(page_dir) as server, Chromium(fake_microphone=silence) as browser:
        page = browser.open(server.url + "index.html?input=default")
        page.wait_for("window.quorv && quorv.status().startsWith('card input: microphone')",
                      timeout=30)
        wait_for_lines(page, lambda lines: len(lines) > 0, "the splash", 30)
        page.press("x")
        wait_for_lines(page, lambda lines: menus_shown(lines) == 1, "the main menu", 30)
        page.press("1")
        wait_for_lines(page, lambda lines: lines[-1].startswith("Please pluck"), "the prompt", 30)
        time.sleep(PAST_PAUSE_S)
        before, start = process_cpu(browser), time.monotonic()
        time.sleep(PLUCK_WAIT_S)
        after, wall = process_cpu(browser), time.monotonic() - start
        share = {kind: 100.0 * (after.get(kind, 0.0) - before.get(kind, 0.0)) / wall
                 for kind in after}
        share["all"] = sum(share.values())
        return share


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page_dir, binary = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    if find_chromium() is None or not os.path.isfile(os.path.join(page_dir, "quorvantelbrix.wasm")):
        print("web_cpu: skipped (needs Chromium and the page built by make web)")
        return
    with tempfile.TemporaryDirectory(prefix="quorv-web-cpu-") as folder:
        silence = os.path.join(folder, "silence.wav")
        silent_wav(silence, rate=44100)
        native, renderer, audio, everything = [], [], [], []
        for _ in range(runs):
            native.append(pluck_wait(binary, ["--input", silence]))
            share = browser_listening(page_dir, silence)
            renderer.append(share.get("renderer", 0.0))
            audio.append(share.get("audio.mojom.AudioService", 0.0))
            everything.append(share["all"])
    median = statistics.median
    print(f"native_cpu_listening_percent: {median(native):.2f}")
    print(f"web_renderer_cpu_listening_percent: {median(renderer):.2f}")
    print(f"web_audio_service_cpu_listening_percent: {median(audio):.2f}")
    print(f"web_browser_cpu_listening_percent: {median(everything):.2f} (every process)")
    print(f"web_renderer_over_native: {median(renderer) / max(median(native), 1e-9):.1f}")


if __name__ == "__main__":
    main()
