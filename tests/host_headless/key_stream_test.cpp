// The keys of a headless run read from a pipe: what a whole script holds, the first byte that
// is no key refused without waiting for the rest, and an input that never ends refused at the
// bound.
#include "host/frontends/headless/key_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "host/frontends/headless/key_script.h"

namespace host::frontends::headless {
namespace {

using Clock = std::chrono::steady_clock;

// A writer that never ends writes this long before it gives up.
constexpr auto WriterPatience = std::chrono::seconds(3);
// A reader that does not wait for the end of its input returns well before the writer's
// patience is out.
constexpr auto PromptReturn = std::chrono::seconds(1);

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  void CloseWriter() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  ~Pipe() {
    CloseWriter();
    if (read_end >= 0) close(read_end);
  }
};

// Writes `text`, which the pipe holds whole, and closes the writing end.
void WriteAll(Pipe& pipe, const std::string& text) {
  ASSERT_EQ(write(pipe.write_end, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  pipe.CloseWriter();
}

TEST(KeyStreamTest, ReadsWhatTheWholeScriptSays) {
  const std::string at_chunk_end(4090, 'x');
  struct Case {
    std::string text;
    const char* what;
  } cases[] = {
      {"x1<Esc>0\n", "keys and a name, a line break at the end"},
      {"", "no keys"},
      {"12\x01"
       "34",
       "a control byte"},
      {"1<Esc", "a name never closed"},
      {"1<Es\x01c>2", "a control byte inside a name: the name is unknown"},
      {at_chunk_end + "<E\x02\nsc" + std::string(20, 'y') + ">", "a name across two reads"},
      {at_chunk_end + "xxxxx\x7f" + std::string(20, 'y'), "DEL after a full read"},
      {"<nokey>" + std::string(9000, 'x'), "an unknown name, then more reads"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedKey> expected_keys;
    std::string expected_error;
    bool expected_ok = ParseKeyScript(c.text, expected_keys, expected_error);
    Pipe pipe;
    WriteAll(pipe, c.text);
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_EQ(ReadKeyStream(pipe.read_end, keys, error), expected_ok) << c.what;
    EXPECT_EQ(error, expected_error) << c.what;
    if (expected_ok) {
      EXPECT_EQ(keys.size(), expected_keys.size()) << c.what;
    }
  }
}

// The writer goes on writing, and only gives up after its patience: a reader that waited for
// the end of the input would take that long.
Clock::duration ReadAgainstAnEndlessWriter(const std::string& first, char then, size_t max_bytes,
                                           std::string& error) {
  Pipe pipe;
  signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    Clock::time_point give_up = Clock::now() + WriterPatience;
    std::string block(4096, then);
    if (write(pipe.write_end, first.data(), first.size()) < 0) return;
    while (Clock::now() < give_up) {
      fcntl(pipe.write_end, F_SETFL, O_NONBLOCK);
      if (write(pipe.write_end, block.data(), block.size()) < 0 && errno != EAGAIN) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Clock::time_point started = Clock::now();
  std::vector<ScriptedKey> keys;
  EXPECT_FALSE(ReadKeyStream(pipe.read_end, keys, error, max_bytes));
  Clock::duration took = Clock::now() - started;
  close(pipe.read_end);
  pipe.read_end = -1;
  writer.join();
  return took;
}

TEST(KeyStreamTest, RefusesTheFirstStrayByteWithoutWaitingForTheEnd) {
  std::string error;
  Clock::duration took =
      ReadAgainstAnEndlessWriter(std::string("12\0", 3), '\0', MaxKeyStreamBytes, error);
  EXPECT_LT(took, PromptReturn);
  EXPECT_EQ(error,
            "byte 00h at position 3 is no key: write the keys a person cannot type as <Name>");
}

TEST(KeyStreamTest, RefusesAnInputThatNeverEndsAtTheBound) {
  std::string error;
  constexpr size_t Bound = 64 * 1024;
  Clock::duration took = ReadAgainstAnEndlessWriter("1", 'x', Bound, error);
  EXPECT_LT(took, PromptReturn);
  EXPECT_EQ(error, "more than 65536 bytes of keys");
}

// Keys as the run needs them from an input that stays open: what has come is taken without
// waiting for the end, a key cut in two waits for its other half, and a byte that is no key
// is named by its place in the whole input.
TEST(KeyStreamTest, TakesTheKeysThatHaveComeWhileTheInputStaysOpen) {
  using Result = KeyStream::Result;
  constexpr auto Short = std::chrono::milliseconds(50);
  struct Step {
    std::string written;  // before the read
    Result result;
    size_t keys;  // all the keys taken so far
    const char* what;
  } steps[] = {
      {"x1", Result::Keys, 2, "two keys, the input open"},
      {"", Result::TimedOut, 2, "nothing more by the deadline"},
      {"<Es", Result::TimedOut, 2, "half of a name"},
      {"c>2", Result::Keys, 4, "its other half and a key"},
      {"3\x01", Result::Refused, 4, "a control byte, the input's 10th"},
  };
  Pipe pipe;
  KeyStream stream(pipe.read_end);
  std::vector<ScriptedKey> keys;
  for (const Step& step : steps) {
    if (!step.written.empty()) {
      ASSERT_EQ(write(pipe.write_end, step.written.data(), step.written.size()),
                static_cast<ssize_t>(step.written.size()));
    }
    Clock::time_point started = Clock::now();
    EXPECT_EQ(stream.Read(keys, started + Short), step.result) << step.what;
    EXPECT_LT(Clock::now() - started, PromptReturn) << step.what;
    EXPECT_EQ(keys.size(), step.keys) << step.what;
  }
  EXPECT_EQ(stream.error(),
            "byte 01h at position 10 is no key: write the keys a person cannot type as <Name>");
}

TEST(KeyStreamTest, EndsWithTheInputAndTheKeysItHeld) {
  Pipe pipe;
  KeyStream stream(pipe.read_end);
  std::vector<ScriptedKey> keys;
  WriteAll(pipe, "x<Esc>");
  EXPECT_EQ(stream.Read(keys, Clock::now() + PromptReturn), KeyStream::Result::Ended);
  EXPECT_EQ(stream.Read(keys, Clock::now() + PromptReturn), KeyStream::Result::Ended);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_TRUE(stream.ended());
  // A name the input's end leaves open is no key.
  Pipe cut;
  KeyStream cut_stream(cut.read_end);
  WriteAll(cut, "x<Es");
  std::vector<ScriptedKey> cut_keys;
  while (cut_stream.Read(cut_keys, Clock::now() + PromptReturn) == KeyStream::Result::Keys) {
  }
  EXPECT_EQ(cut_stream.error(),
            "'<' at position 2 opens no key name (write <lt> for the character <)");
}

}  // namespace
}  // namespace host::frontends::headless
