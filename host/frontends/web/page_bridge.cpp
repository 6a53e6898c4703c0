/*
 * Carries data between the machine's C++ and the worker's JavaScript through Emscripten. The EM_JS
 * bodies read and write the WebAssembly heap by address, and the functions in `bridge` wrap them
 * in C++ types. Input is shifted off the queues in `Inbox` on request, and output leaves through
 * postMessage. The worker has one thread, so new messages can come in only while Yield has
 * suspended the C++ code.
 */
#include "host/frontends/web/page_bridge.h"

#include <emscripten.h>

// The worker's script (machine_worker.js) keeps the page's messages in `Inbox` and posts with
// `postMessage`.

// clang-format off
EM_JS(int, QuorvTakeKey, (char* key, int size, int* modifiers), {
  const k = Inbox.keys.shift();
  if (!k) return 0;
  stringToUTF8(k.key, key, size);
  HEAP32[modifiers >> 2] = (k.ctrl ? 1 : 0) | (k.alt ? 2 : 0) | (k.shift ? 4 : 0);
  return 1;
});

// `numbers` must have room for three ints. HEAP32 is indexed by int, hence the shift: byte address
// 4096 is element 1024.
EM_JS(int, QuorvStreamState, (int* numbers, char* name, char* reason, int size), {
  const s = Inbox.stream;
  HEAP32[numbers >> 2] = s.generation;
  HEAP32[(numbers >> 2) + 1] = s.rate;
  HEAP32[(numbers >> 2) + 2] = s.channels;
  stringToUTF8(s.name || "", name, size);
  stringToUTF8(s.reason || "", reason, size);
  return s.running ? 1 : 0;
});

// Gives the count of floats, 0 when nothing waits, or -1 for a chunk beyond `max_floats`, which
// has left the queue by then.
EM_JS(int, QuorvTakeAudio, (float* into, int max_floats, int* channels, int* generation), {
  const chunk = Inbox.audio.shift();
  if (!chunk) return 0;
  HEAP32[channels >> 2] = chunk.channels;
  HEAP32[generation >> 2] = chunk.generation;
  if (chunk.frames.length > max_floats) return -1;
  HEAPF32.set(chunk.frames, into >> 2);
  return chunk.frames.length;
});

// The range is copied out first, since posting a view would clone the whole heap behind it.
EM_JS(void, QuorvPostGlyphs, (const uint32_t* glyphs, int count), {
  postMessage({kind: "glyphs", glyphs: Array.from(HEAPU32.subarray(glyphs >> 2, (glyphs >> 2) + count))});
});

// `slice` copies the cells for the same reason; `cursor` points to five ints in the order
// PostScreen lays them down.
EM_JS(void, QuorvPostScreen, (const uint8_t* video, int bytes, const int* cursor), {
  const c = HEAP32.subarray(cursor >> 2, (cursor >> 2) + 5);
  postMessage({kind: "screen", cells: HEAPU8.slice(video, video + bytes),
               cursor: {row: c[0], column: c[1], start: c[2], end: c[3], visible: c[4] != 0}});
});

EM_JS(void, QuorvPostLines, (const char* text), {
  postMessage({kind: "lines", text: UTF8ToString(text)});
});

EM_JS(void, QuorvPostStatus, (const char* text), {
  postMessage({kind: "status", text: UTF8ToString(text)});
});

EM_JS(void, QuorvPostEnded, (int exit_code, const char* message), {
  postMessage({kind: "ended", exitCode: exit_code, message: UTF8ToString(message)});
});
// Sleeps until `ms` have passed or a message for the machine comes in, whichever is first.
EM_JS(void, QuorvYield, (int ms), {
  Asyncify.handleSleep((wakeUp) => {
    let done = false;
    const wake = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      Inbox.wake = null;
      wakeUp();
    };
    const timer = setTimeout(wake, ms);
    Inbox.wake = wake;
  });
});
// clang-format on

namespace host::frontends::web::bridge {
namespace {

constexpr int KeyNameBytes = 64;
// Includes the closing zero; stringToUTF8 cuts longer text to fit.
constexpr int TextBytes = 512;
// These must match the bits QuorvTakeKey sets: Ctrl+Shift arrives as 1 | 4 = 5.
constexpr int CtrlBit = 1, AltBit = 2, ShiftBit = 4;

}  // namespace

bool TakeKey(KeyMessage& key) {
  char name[KeyNameBytes];
  int modifiers = 0;
  // With no key waiting, `key` keeps what it held.
  if (!QuorvTakeKey(name, sizeof name, &modifiers)) return false;
  key.key = name;
  key.modifiers = {(modifiers & CtrlBit) != 0, (modifiers & AltBit) != 0,
                   (modifiers & ShiftBit) != 0};
  return true;
}

StreamNews StreamState() {
  int numbers[3] = {};
  // Both buffers can start uninitialised because the script writes each one, an empty string where
  // it has no text.
  char name[TextBytes];
  char reason[TextBytes];
  StreamNews news;
  news.running = QuorvStreamState(numbers, name, reason, TextBytes) != 0;
  news.generation = numbers[0];
  news.rate_hz = numbers[1];
  news.channels = numbers[2];
  news.name = name;
  news.reason = reason;
  return news;
}

int TakeAudio(float* into, int max_floats, int& channels, int& generation) {
  for (;;) {
    int floats = QuorvTakeAudio(into, max_floats, &channels, &generation);
    // A -1 means one chunk was dropped, not that the queue is empty, so the next is tried; the
    // loop ends at a chunk that fits or at 0.
    if (floats >= 0) return floats;
  }
}

void PostGlyphs(const char32_t* glyphs, int count) {
  static_assert(sizeof(char32_t) == sizeof(uint32_t));
  QuorvPostGlyphs(reinterpret_cast<const uint32_t*>(glyphs), count);
}

void PostScreen(const uint8_t* video, int bytes, const CursorShown& cursor) {
  const int numbers[5] = {cursor.row, cursor.column, cursor.start_line, cursor.end_line,
                          cursor.visible ? 1 : 0};
  QuorvPostScreen(video, bytes, numbers);
}

void PostLines(const std::vector<std::string>& lines) {
  // An empty list sends no message; otherwise each line gets its own newline, so "a" and "b" go as
  // "a\nb\n".
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  QuorvPostLines(text.c_str());
}

void PostStatus(const std::string& status) {
  QuorvPostStatus(status.c_str());
}

void PostEnded(int exit_code, const std::string& message) {
  QuorvPostEnded(exit_code, message.c_str());
}

void Yield(int ms) {
  // A negative wait counts as 0, which still goes through setTimeout and so gives the event loop a
  // turn.
  QuorvYield(ms < 0 ? 0 : ms);
}

}  // namespace host::frontends::web::bridge
