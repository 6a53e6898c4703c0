"""End-to-end tests of the tuner in a browser tab: the page built by `make web`, served as
plain static files by `python3 -m http.server` on 127.0.0.1, in headless Chromium driven over
its DevTools protocol (chromium_pipe.py), a fake microphone playing a recording.

The page's screens must be the very screens the headless run prints for the same keys, its
live region the lines --headless=lines writes, a recording heard through the microphone the
verdict the headless run gives for that file; a refused microphone, a sound the browser holds
until the user acts, and a browser without audio worklets say so on the page. Run one case by
name; --list prints the names.
"""

import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from chromium_pipe import Chromium, PageTimeout, find_chromium  # noqa: E402
from e2e_cases import Checks, Failed, Skipped, expect, main as run_main, registry  # noqa: E402

CASES, case = registry()
DATA = os.path.normpath(os.path.join(HERE, "..", "data"))
TONE = "tone:82.41"
VERDICT = re.compile(r"is perfect|your string !|missed the string")
LAST_MENU_LINE = "0. Exit the program"
SCREEN_TIMEOUT_S = 30
VERDICT_TIMEOUT_S = 60
PR_SET_PDEATHSIG = 1
# The VGA's 16 colours, by PC colour number.
PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# Of every cell, its character and attribute as the page holds them, and the colour the canvas
# shows at the cell's centre, once the canvas has drawn what the page holds (the next frame).
CELLS_AS_DRAWN = """(async () => {
  await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
  const canvas = document.getElementById("screen");
  const image = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  const cells = quorv.cells(), result = [];
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const x = Math.floor((column + 0.5) * canvas.width / 80);
      const y = Math.floor((row + 0.5) * canvas.height / 25);
      const at = (y * canvas.width + x) * 4;
      const cell = (row * 80 + column) * 2;
      result.push([cells[cell], cells[cell + 1], image.data[at], image.data[at + 1],
                   image.data[at + 2]]);
    }
  }
  return result;
})()"""


def die_with_test():
    """In a child: killed with the test, however the test ends (ctest's timeout included)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Server:
    """`python3 -m http.server` on 127.0.0.1 at a port of its choosing, serving `folder`."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        self.process = subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
             "--directory", self.folder],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
            text=True, preexec_fn=die_with_test)
        line = self.process.stdout.readline()
        found = re.search(r"port (\d+)", line)
        if not found:
            self.__exit__()
            raise Failed(f"http.server did not start: {line!r}")
        self.url = f"http://127.0.0.1:{found.group(1)}/"
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)
        return False


def headless(args, form, *options):
    run = subprocess.run([args.binary, "--headless=" + form, *options], capture_output=True, text=True,
                         timeout=60, stdin=subprocess.DEVNULL)
    if run.returncode != 0:
        raise Failed(f"headless {options}: status {run.returncode}: {run.stderr}")
    return run.stdout


def headless_last_screen(args, input_name, keys):
    """The rows of the screen the headless run ends on, as the page's text gives them."""
    out = headless(args, "last", "--input", input_name, "--keys", keys, "--max-seconds", "30")
    return out.split("\n")[1:26]


def headless_lines(args, input_name, keys):
    return headless(args, "lines", "--input", input_name, "--keys", keys,
                    "--max-seconds", "30").splitlines()


# Records the page thread's long tasks (50 ms or more, as the browser counts them) from the
# page's first script on.
WATCH_LONG_TASKS = ("window.longTasks = []; new PerformanceObserver((list) => { for (const task "
                    "of list.getEntries()) longTasks.push(Math.round(task.duration)); })"
                    ".observe({type: 'longtask', buffered: true});")
# The machine runs on a worker: a task of the page's thread this long would be the machine (or
# the analysis of a capture) run on it. Far above any frame, for a loaded machine's scheduler.
LONGEST_PAGE_TASK_MS = 250


def first_verdict(lines):
    return next((line for line in lines if VERDICT.search(line)), None)


def browser_for(args, **options):
    if find_chromium() is None:
        raise Skipped("Chromium is not installed (apt-get install chromium)")
    return Chromium(preexec=die_with_test, **options)


def open_page(browser, server, query):
    return browser.open(server.url + "index.html" + query)


def wait_for_screen(page, rows, what):
    try:
        page.wait_for(f"window.quorv && JSON.stringify(quorv.screenText()) === JSON.stringify({json.dumps(rows)})",
                      timeout=SCREEN_TIMEOUT_S)
    except PageTimeout:
        shown = page.evaluate("quorv.screenText().join('\\n')")
        raise Failed(f"{what}: the page never showed the headless screen\n--- page:\n{shown}"
                     "\n--- headless:\n" + "\n".join(rows))


def wait_for_lines(page, predicate, what, timeout):
    deadline = time.monotonic() + timeout
    while True:
        lines = page.evaluate("window.quorv ? quorv.liveRegionText() : []") or []
        if predicate(lines):
            return lines
        if time.monotonic() > deadline:
            raise Failed(f"{what}: not in the live region in {timeout} s:\n" + "\n".join(lines)
                         + "\nstatus: " + str(page.evaluate("quorv.status()")))
        time.sleep(0.1)


def menus_shown(lines):
    return sum(1 for line in lines if line == LAST_MENU_LINE)


def check_blank_cells_drawn_in_their_background(page):
    """Where a cell holds a blank, the canvas shows its attribute's background colour."""
    blanks = [cell for cell in page.evaluate(CELLS_AS_DRAWN) if cell[0] in (0x00, 0x20)]
    wrong = [cell for cell in blanks if tuple(cell[2:]) != PALETTE[(cell[1] >> 4) & 0x07]]
    expect(len(blanks) > 100, f"blank cells on the main menu: {len(blanks)}")
    expect(not wrong, f"{len(wrong)} blank cells drawn in another colour, e.g. {wrong[:3]}")


@case
def screens_equal_the_headless_screens_for_the_same_keys(args):
    """Splash, main menu, the configuration menu and its port entry (250h: no card there),
    back, and the farewell:
    after each key the page's 80x25 cells read as the headless run's last screen for the keys
    so far."""
    keys = ["x", "7", "1", "2", "5", "0", "0", "0", "0"]
    with Server(args.page) as server, browser_for(args) as browser:
        page = open_page(browser, server, "?input=" + TONE)
        wait_for_screen(page, headless_last_screen(args, TONE, ""), "splash")
        for i, key in enumerate(keys):
            page.press(key)
            typed = "".join(keys[: i + 1])
            wait_for_screen(page, headless_last_screen(args, TONE, typed), f"after {typed}")
            if typed == "x":
                check_blank_cells_drawn_in_their_background(page)
                if args.screenshot:
                    page.screenshot(args.screenshot)
        page.wait_for("quorv.ended()", timeout=SCREEN_TIMEOUT_S)
        checks = Checks()
        checks.equal(page.console_errors(), [], "errors in the page")
        checks.done()


@case
def live_region_equals_the_lines_of_the_same_session(args):
    """A session on a tone (x, 1, the verdict, 0): the live region holds exactly the lines
    --headless=lines writes, which are --lines's."""
    expected = headless_lines(args, TONE, "x10")
    with Server(args.page) as server, browser_for(args) as browser:
        page = open_page(browser, server, "?input=" + TONE)
        wait_for_lines(page, lambda lines: len(lines) > 0, "the splash", SCREEN_TIMEOUT_S)
        page.press("x")
        wait_for_lines(page, lambda lines: menus_shown(lines) == 1, "the main menu",
                       SCREEN_TIMEOUT_S)
        page.press("1")
        wait_for_lines(page, lambda lines: menus_shown(lines) == 2, "the menu after a verdict",
                       VERDICT_TIMEOUT_S)
        page.press("0")
        page.wait_for("quorv.ended()", timeout=SCREEN_TIMEOUT_S)
        got = page.evaluate("quorv.liveRegionText()")
        role = page.evaluate("document.getElementById('lines').getAttribute('aria-live')")
        checks = Checks()
        checks.equal(got, expected, "the live region")
        checks.equal(role, "polite", "the live region's aria-live")
        checks.done()


def microphone_case(recording):
    """A recording through the fake microphone: the headless run's verdict for the file, and
    the page's thread never held by the machine meanwhile."""

    def run(args):
        path = os.path.join(DATA, recording)
        expected = first_verdict(headless_lines(args, path, "x1"))
        if expected is None:
            raise Failed(f"the headless run gave no verdict for {recording}")
        with Server(args.page) as server, browser_for(args, fake_microphone=path) as browser:
            page = browser.open("about:blank")
            page.send("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_LONG_TASKS})
            page.send("Page.navigate", {"url": server.url + "index.html?input=default"})
            wait_for_lines(page, lambda lines: len(lines) > 0, "the splash", SCREEN_TIMEOUT_S)
            page.wait_for("quorv.status().startsWith('card input: microphone')",
                          timeout=SCREEN_TIMEOUT_S)
            page.press("x")
            wait_for_lines(page, lambda lines: menus_shown(lines) == 1, "the main menu",
                           SCREEN_TIMEOUT_S)
            page.press("1")
            lines = wait_for_lines(page, lambda lines: first_verdict(lines) is not None,
                                   "a verdict", VERDICT_TIMEOUT_S)
            checks = Checks()
            checks.equal(first_verdict(lines), expected, f"the verdict on {recording}")
            held = [ms for ms in page.evaluate("longTasks") if ms > LONGEST_PAGE_TASK_MS]
            checks.equal(held, [], f"the page's thread held longer than {LONGEST_PAGE_TASK_MS} ms")
            checks.done()

    return run


for name, recording in (("in_tune", "pluck_e6.wav"), ("sharp", "pluck_e6_sharp.wav")):
    CASES[f"microphone_playing_a_recording_{name}_gives_the_headless_verdict"] = \
        microphone_case(recording)


@case
def audio_file_picked_gives_the_headless_verdict(args):
    """A recording picked with the file input, decoded by the browser and played into the
    card's input: the machine starts again on it and gives the verdict the headless run gives
    for that file."""
    path = os.path.join(DATA, "pluck_e6_flat.wav")
    expected = first_verdict(headless_lines(args, path, "x1"))
    with Server(args.page) as server, browser_for(args) as browser:
        page = open_page(browser, server, "?input=none")
        page.wait_for("window.quorv && quorv.liveRegionText().length > 0", timeout=SCREEN_TIMEOUT_S)
        page.choose_file("#file", path)
        page.wait_for("quorv.status() === 'card input: file: pluck_e6_flat.wav'",
                      timeout=SCREEN_TIMEOUT_S)
        wait_for_lines(page, lambda lines: len(lines) > 0, "the splash", SCREEN_TIMEOUT_S)
        page.press("x")
        wait_for_lines(page, lambda lines: menus_shown(lines) == 1, "the main menu",
                       SCREEN_TIMEOUT_S)
        page.press("1")
        lines = wait_for_lines(page, lambda lines: first_verdict(lines) is not None, "a verdict",
                               VERDICT_TIMEOUT_S)
        checks = Checks()
        checks.equal(first_verdict(lines), expected, "the verdict on the file")
        checks.done()


@case
def refused_microphone_says_so_and_the_card_does_not_answer(args):
    """The microphone refused: the status line says to allow it, and a tuning session meets a
    card that does not answer, as a machine whose card is missing does."""
    with Server(args.page) as server, \
            browser_for(args, fake_microphone=os.path.join(DATA, "pluck_e6.wav"),
                        microphone_allowed=False) as browser:
        page = open_page(browser, server, "?input=default")
        status = page.wait_for("quorv.status().includes('refused') && quorv.status()",
                               timeout=SCREEN_TIMEOUT_S)
        checks = Checks()
        checks.true("allow the microphone" in status, f"the status says what to do: {status!r}")
        wait_for_screen(page, headless_last_screen(args, TONE, ""), "splash")
        page.press("x")
        wait_for_screen(page, headless_last_screen(args, TONE, "x"), "main menu")
        page.press("1")
        wait_for_screen(page, headless_last_screen(args, "none", "x1"), "a session with no card")
        checks.done()


@case
def sound_held_by_the_browser_starts_with_a_key(args):
    """An audio context the browser holds (suspended, as a browser keeps one until the user
    acts; here the page's own is suspended for it): the status says to press a key, the key
    starts the sound again, and the card hears the microphone as a new stream."""
    path = os.path.join(DATA, "pluck_e6.wav")
    with Server(args.page) as server, browser_for(args, fake_microphone=path) as browser:
        page = open_page(browser, server, "?input=default")
        page.wait_for("window.quorv && quorv.status().startsWith('card input: microphone')",
                      timeout=SCREEN_TIMEOUT_S)
        page.evaluate("quorv.holdSound()")
        status = page.wait_for("quorv.status().includes('press a key') && quorv.status()",
                               timeout=SCREEN_TIMEOUT_S)
        checks = Checks()
        checks.true("press a key to start the sound" in status, f"the status: {status!r}")
        page.press("x")
        page.wait_for("quorv.status().startsWith('card input: microphone')",
                      timeout=SCREEN_TIMEOUT_S)
        wait_for_lines(page, lambda lines: menus_shown(lines) == 1, "the main menu",
                       SCREEN_TIMEOUT_S)
        page.press("1")
        lines = wait_for_lines(page, lambda lines: first_verdict(lines) is not None, "a verdict",
                               VERDICT_TIMEOUT_S)
        checks.equal(first_verdict(lines), first_verdict(headless_lines(args, path, "x1")),
                     "the verdict once the sound runs again")
        checks.done()


@case
def browser_without_audio_worklets_gets_one_sentence(args):
    with Server(args.page) as server, browser_for(args) as browser:
        page = browser.open("about:blank")
        page.send("Page.addScriptToEvaluateOnNewDocument",
                  {"source": "delete window.AudioWorkletNode;"})
        page.send("Page.navigate", {"url": server.url + "index.html?input=" + TONE})
        status = page.wait_for("quorv.status()", timeout=SCREEN_TIMEOUT_S)
        checks = Checks()
        checks.true(status.startswith("This browser cannot run the tuner"), f"status: {status!r}")
        checks.equal(page.evaluate("document.getElementById('lines').children.length"), 0,
                     "no machine runs")
        checks.done()


@case
def an_input_the_tuner_does_not_take_is_said_on_the_page(args):
    """?input= as --input: a tone out of range or an unknown kind stops the tuner before its
    screen starts, with the command line's reason."""
    checks = Checks()
    with Server(args.page) as server, browser_for(args) as browser:
        for query, reason in (("tone:5", "tone frequency '5' is not a number of Hz from 20 to 2000"),
                              ("device:x", "unknown input 'device:x'")):
            page = open_page(browser, server, "?input=" + query)
            status = page.wait_for("window.quorv && quorv.ended()", timeout=SCREEN_TIMEOUT_S)
            checks.true(status.startswith("The tuner cannot start: " + reason),
                        f"{query}: the status: {status!r}")
    checks.done()


def run(args):
    if not os.path.isfile(os.path.join(args.page, "quorvantelbrix.wasm")):
        raise Skipped(f"the page is not built in {args.page}: run make web "
                      "(it needs emscripten: apt-get install emscripten)")
    CASES[args.case](args)


if __name__ == "__main__":
    import argparse
    # --screenshot PATH: where the screens case saves the page at the main menu.
    screenshot = None
    if "--screenshot" in sys.argv:
        at = sys.argv.index("--screenshot")
        screenshot = sys.argv[at + 1]
        del sys.argv[at:at + 2]

    def run_with_screenshot(args):
        args.screenshot = screenshot and os.path.abspath(screenshot)
        run(args)

    sys.exit(run_main(__doc__, CASES, {"--page": "the page's folder (build-web/page)",
                                       "--binary": "the native quorvantelbrix"},
                      run=run_with_screenshot))
