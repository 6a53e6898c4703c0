// An audio file at the card's input, opened and heard through the file input itself: files
// that cannot be audio are refused with a reason, and every odd file that opens is heard as
// what it holds, mixed to mono, at its own rate, looped over the frames that are really there.
#include "host/audio/file_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/audio/converter_level.h"
#include "wav_bytes.h"

namespace {

using audio_file_test::SampleFormat;
using audio_file_test::ScratchFolder;
using audio_file_test::Wav;
using audio_file_test::WavShape;
namespace file = host::audio::file;

file::FileInput File;

constexpr double Half = 0.5;
constexpr uint32_t UsualRateHz = 44100;
constexpr uint32_t HighRateHz = 384000;
constexpr int ManyChannels = 16;

board::Ticks AtSeconds(double seconds) {
  return static_cast<board::Ticks>(std::llround(seconds * board::TimerClockHz));
}

// The machine time at which frame `frame` of a file at `rate_hz` is heard.
board::Ticks AtFrame(int64_t frame, uint32_t rate_hz) {
  return static_cast<board::Ticks>(frame * int64_t{board::TimerClockHz} / rate_hz);
}

std::vector<double> Repeat(double level, size_t count) {
  return std::vector<double>(count, level);
}

std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> RandomBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = 2463534242u;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

std::vector<uint8_t> FirstBytes(std::vector<uint8_t> bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

// Mono frames: a quarter of a second at +0.5, then a quarter at -0.5.
std::vector<double> HalfUpHalfDown(uint32_t rate_hz) {
  return Concat(Repeat(Half, rate_hz / 4), Repeat(-Half, rate_hz / 4));
}

std::vector<double> SixteenChannels(size_t frames) {
  std::vector<double> samples;
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < ManyChannels; ++c) samples.push_back(c / 32.0);
  return samples;
}

struct Heard {
  board::Ticks since;
  double level;
};

TEST(FileInputTest, OddFilesAreRefusedOrHeardAsTheyAre) {
  const WavShape mono;
  const std::vector<double> two_frames{Half, -Half};
  const std::vector<double> two_runs = Concat(Repeat(Half, 10), Repeat(-Half, 10));
  const std::vector<Heard> heard_two_runs{{AtFrame(5, UsualRateHz), Half},
                                          {AtFrame(15, UsualRateHz), -Half},
                                          {AtFrame(25, UsualRateHz), Half}};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    std::vector<Heard> heard;  // levels after the last reset
    int64_t frames;            // that decode, once all were heard
  } cases[] = {
      {"an empty file", {}, false, {}, 0},
      {"a header cut short", FirstBytes(Wav(mono, two_frames), 30), false, {}, 0},
      {"random bytes", RandomBytes(4096), false, {}, 0},
      {"text", Bytes("RIFF? no, a shopping list\n"), false, {}, 0},
      {"no channels", Wav({.channels = 0}, {}), false, {}, 0},
      {"a rate of 0 Hz", Wav({.rate_hz = 0}, two_frames), false, {}, 0},
      {"0 frames: silence", Wav(mono, {}), true, {{0, 0.0}, {AtSeconds(1.5), 0.0}}, 0},
      {"1 frame, held for ever",
       Wav(mono, {Half}),
       true,
       {{0, Half}, {AtSeconds(0.3), Half}, {AtSeconds(1e5), Half}},
       1},
      {"8 bits, unsigned", Wav({.bits = 8}, two_runs), true, heard_two_runs, 20},
      {"24 bits", Wav({.bits = 24}, two_runs), true, heard_two_runs, 20},
      {"32-bit float", Wav({.bits = 32, .format = SampleFormat::Float}, two_runs), true,
       heard_two_runs, 20},
      {"1 Hz: a frame a second, interpolated between them",
       Wav({.rate_hz = 1}, {0.0, Half, -Half}),
       true,
       {{AtSeconds(0.5), 0.25},
        {AtSeconds(1), Half},
        {AtSeconds(1.5), 0.0},
        {AtSeconds(2.5), -0.25},
        {AtSeconds(3), 0.0},
        {AtSeconds(301), Half}},
       3},
      {"384 kHz: each quarter second where it belongs",
       Wav({.rate_hz = HighRateHz}, HalfUpHalfDown(HighRateHz)),
       true,
       {{AtSeconds(0.2), Half},
        {AtSeconds(0.3), -Half},
        {AtSeconds(0.7), Half},
        {AtSeconds(0.8), -Half}},
       HighRateHz / 2},
      {"16 channels, mixed to their mean",
       Wav({.channels = ManyChannels}, SixteenChannels(100)),
       true,
       {{0, 7.5 / 32.0}, {AtSeconds(1), 7.5 / 32.0}},
       100},
      {"a header declaring more data than follows: the loop is what is there",
       Wav({.declared_data_bytes = 1 << 20}, HalfUpHalfDown(UsualRateHz)),
       true,
       {{AtSeconds(0.1), Half},
        {AtSeconds(0.4), -Half},
        {AtSeconds(0.6), Half},
        {AtSeconds(0.9), -Half}},
       UsualRateHz / 2},
      {"a header declaring data and none following: silence",
       Wav({.declared_data_bytes = 1 << 20}, {}),
       true,
       {{0, 0.0}, {AtSeconds(2), 0.0}},
       0},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    std::string path = folder.Write("odd.wav", c.bytes);
    std::string error;
    bool opened = File.Open(path, error);
    ASSERT_EQ(opened, c.opens) << c.what << ": " << error;
    if (!opened) {
      EXPECT_NE(error.find("odd.wav"), std::string::npos) << c.what << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
      continue;
    }
    File.Restart(0);
    for (const Heard& h : c.heard)
      EXPECT_NEAR(File.LevelAfter(h.since), h.level, 1e-4) << c.what << " after " << h.since;
    EXPECT_EQ(File.Frames(), c.frames) << c.what;
    File.Close();
  }
}

// Levels beyond full scale, infinities and NaNs in a float file reach the converter as its
// extremes and its mid level, never as a byte made from an undefined conversion.
TEST(FileInputTest, FloatsBeyondFullScaleAreClippedAndNaNIsSilence) {
  struct Case {
    double level;
    uint8_t byte;
  } cases[] = {
      {NAN, host::audio::SilenceLevel}, {INFINITY, 255}, {-INFINITY, 0}, {1e30, 255}, {-1e30, 0},
  };
  std::vector<double> frames;
  for (const Case& c : cases) frames.push_back(c.level);
  ScratchFolder folder;
  std::string path = folder.Write(
      "floats.wav", Wav({.rate_hz = 1, .bits = 32, .format = SampleFormat::Float}, frames));
  std::string error;
  ASSERT_TRUE(File.Open(path, error)) << error;
  File.Restart(0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(File.SampleAt(AtSeconds(static_cast<double>(i))), cases[i].byte) << "frame " << i;
  File.Close();
}

// Where a FLAC stream's audio frames begin: after "fLaC" and the metadata blocks, each a
// byte of flags and type (bit 7 marks the last) and a 24-bit length.
size_t FlacAudioStart(const std::vector<uint8_t>& flac) {
  constexpr size_t MarkerBytes = 4;
  constexpr size_t BlockHeaderBytes = 4;
  constexpr uint8_t LastBlockBit = 0x80;
  size_t at = MarkerBytes;
  for (;;) {
    uint8_t flags = flac[at];
    size_t length = size_t{flac[at + 1]} << 16 | size_t{flac[at + 2]} << 8 | flac[at + 3];
    at += BlockHeaderBytes + length;
    if (flags & LastBlockBit) return at;
  }
}

// A second of a tone written by libsndfile in `format`; empty when it cannot write one.
std::vector<uint8_t> ToneFile(const std::string& path, int format) {
  SF_INFO info{};
  info.samplerate = UsualRateHz;
  info.channels = 1;
  info.format = format;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  if (out == nullptr) return {};
  constexpr double RadiansPerFrame = 0.01;
  std::vector<float> tone(UsualRateHz);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(Half * std::sin(static_cast<double>(i) * RadiansPerFrame));
  sf_writef_float(out, tone.data(), static_cast<sf_count_t>(tone.size()));
  sf_close(out);
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> FlacOfATone(const std::string& path) {
  return ToneFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

// A compressed file is decoded as far as it decodes: one whose header is broken, or whose
// audio does not decode from its first frame, is no audio; one broken half-way is heard up
// to the break.
TEST(FileInputTest, ACompressedFileIsHeardAsFarAsItDecodes) {
  ScratchFolder folder;
  std::vector<uint8_t> flac = FlacOfATone(folder.path() + "/tone.flac");
  ASSERT_FALSE(flac.empty()) << sf_strerror(nullptr);
  constexpr size_t InsideStreamInfo = 12;
  size_t audio = FlacAudioStart(flac);
  struct Case {
    const char* what;
    size_t broken_from;
    bool opens;
  } cases[] = {
      {"the stream info broken", InsideStreamInfo, false},
      {"every audio frame broken", audio, false},
      {"broken half-way", audio + (flac.size() - audio) / 2, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> broken = flac;
    std::vector<uint8_t> noise = RandomBytes(broken.size() - c.broken_from);
    std::copy(noise.begin(), noise.end(),
              broken.begin() + static_cast<std::ptrdiff_t>(c.broken_from));
    std::string path = folder.Write("broken.flac", broken);
    std::string error;
    ASSERT_EQ(File.Open(path, error), c.opens) << c.what << ": " << error;
    if (!c.opens) {
      EXPECT_NE(error.find("broken.flac"), std::string::npos) << c.what << ": " << error;
      continue;
    }
    File.Restart(0);
    // Heard over a whole second: the loop settles on the frames that decode.
    double loudest = 0;
    for (int64_t frame = 0; frame < UsualRateHz; frame += UsualRateHz / 100)
      loudest = std::max(loudest, std::abs(File.LevelAfter(AtFrame(frame, UsualRateHz))));
    EXPECT_GT(loudest, Half / 2) << c.what << ": the tone is heard";
    EXPECT_GT(File.Frames(), 0) << c.what;
    EXPECT_LT(File.Frames(), UsualRateHz) << c.what << ": the loop ends at the break";
    File.Close();
  }
}

// An Ogg Vorbis file cut off inside its headers is refused. libvorbis keeps what it set up
// for the headers it read (a leak of the library's, not ours): run under the sanitizers,
// this case fails unless that leak is suppressed as the library's.
TEST(FileInputTest, AnOggFileCutOffInItsHeadersIsRefused) {
  ScratchFolder folder;
  std::vector<uint8_t> ogg =
      ToneFile(folder.path() + "/tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  ASSERT_FALSE(ogg.empty()) << sf_strerror(nullptr);
  constexpr size_t InsideTheSetupHeader = 1000;  // the headers' second page runs to about 3.6 kB
  for (size_t cut : {size_t{60}, InsideTheSetupHeader}) {
    std::string path = folder.Write("cut.ogg", FirstBytes(ogg, cut));
    std::string error;
    EXPECT_FALSE(File.Open(path, error)) << cut << " bytes";
    EXPECT_NE(error.find("cut.ogg"), std::string::npos) << cut << " bytes: " << error;
  }
}

// A file changed between two sessions is heard at the next reset as it now is, never as a mix
// of what was cached and what is there now; one that no longer reads as audio leaves the card
// without a signal (it does not answer the reset), says why, and is heard again once fixed.
TEST(FileInputTest, AResetHearsTheFileAsItNowIs) {
  const std::vector<uint8_t> up = Wav({}, Repeat(Half, 100));
  const std::vector<uint8_t> down = Wav({}, Repeat(-Half, 100));
  const board::Ticks inside = AtFrame(10, UsualRateHz);
  struct Case {
    const char* what;
    void (*change)(const ScratchFolder& folder, const std::string& path);
    bool answers;  // the reset
    double level;  // heard after it
  } cases[] = {
      {"unchanged", [](const ScratchFolder&, const std::string&) {}, true, Half},
      {"rewritten in place, the same size",
       [](const ScratchFolder& folder, const std::string&) {
         folder.Write("in.wav", Wav({}, Repeat(-Half, 100)));
       },
       true, -Half},
      {"rewritten in place, its times put back: the change time still tells",
       [](const ScratchFolder& folder, const std::string& path) {
         struct stat before {};
         stat(path.c_str(), &before);
         folder.Write("in.wav", Wav({}, Repeat(-Half, 100)));
         const timespec times[] = {before.st_atim, before.st_mtim};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       true, -Half},
      {"rewritten in place, longer than a chunk",
       [](const ScratchFolder& folder, const std::string&) {
         folder.Write("in.wav", Wav({}, Repeat(-Half, 3 * UsualRateHz)));
       },
       true, -Half},
      {"replaced by another file",
       [](const ScratchFolder& folder, const std::string& path) {
         std::string other = folder.Write("other.wav", Wav({}, Repeat(-Half, 100)));
         std::rename(other.c_str(), path.c_str());
       },
       true, -Half},
      {"deleted", [](const ScratchFolder&, const std::string& path) { unlink(path.c_str()); },
       false, 0.0},
      {"rewritten as text",
       [](const ScratchFolder& folder, const std::string&) {
         folder.Write("in.wav", Bytes("not audio any more\n"));
       },
       false, 0.0},
      {"cut to nothing",
       [](const ScratchFolder& folder, const std::string&) { folder.Write("in.wav", {}); }, false,
       0.0},
      // Its open would wait for a writer for ever, and the tuner with it.
      {"replaced by a named pipe",
       [](const ScratchFolder&, const std::string& path) {
         unlink(path.c_str());
         mkfifo(path.c_str(), 0600);
       },
       false, 0.0},
      {"replaced by a folder",
       [](const ScratchFolder&, const std::string& path) {
         unlink(path.c_str());
         mkdir(path.c_str(), 0700);
       },
       false, 0.0},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    std::string path = folder.Write("in.wav", up);
    std::string error;
    ASSERT_TRUE(File.Open(path, error)) << c.what << ": " << error;
    ASSERT_TRUE(File.Restart(0)) << c.what;
    EXPECT_NEAR(File.LevelAfter(inside), Half, 1e-4) << c.what << ": the first session";
    c.change(folder, path);
    EXPECT_EQ(File.Restart(0), c.answers) << c.what;
    EXPECT_NEAR(File.LevelAfter(inside), c.level, 1e-4) << c.what << ": the next session";
    if (c.answers) {
      EXPECT_EQ(File.Problem(), "") << c.what;
    } else {
      EXPECT_NE(File.Problem().find("in.wav"), std::string::npos)
          << c.what << ": " << File.Problem();
      EXPECT_EQ(File.Problem().find('\n'), std::string::npos) << c.what << ": one line";
      // Mended before the next session: heard again, the problem gone.
      unlink(path.c_str());
      rmdir(path.c_str());
      folder.Write("in.wav", down);
      EXPECT_TRUE(File.Restart(0)) << c.what << ": mended";
      EXPECT_NEAR(File.LevelAfter(inside), -Half, 1e-4) << c.what << ": mended";
      EXPECT_EQ(File.Problem(), "") << c.what << ": mended";
    }
    File.Close();
  }
}

// Opening a file again at every changed reset leaves no descriptor behind, nor does a file
// refused.
// Each input keeps its own file, place and problem: two at once hear their own files, and what
// befalls one leaves the other as it was.
TEST(FileInputTest, TwoInputsHearTheirOwnFiles) {
  ScratchFolder folder;
  std::string up = folder.Write("up.wav", Wav({}, Repeat(Half, 100)));
  std::string down = folder.Write("down.wav", Wav({}, HalfUpHalfDown(UsualRateHz)));
  file::FileInput first, second;
  std::string error;
  ASSERT_TRUE(first.Open(up, error)) << error;
  ASSERT_TRUE(second.Open(down, error)) << error;
  first.Restart(0);
  second.Restart(AtSeconds(1.0));
  board::Ticks later = AtSeconds(1.0) + AtFrame(UsualRateHz / 2 - 10, UsualRateHz);
  EXPECT_NEAR(first.LevelAfter(later), Half, 1e-4) << "the first, looped";
  EXPECT_EQ(second.SampleAt(later), host::audio::ConverterByte(-Half))
      << "the second, from its own reset";
  EXPECT_EQ(first.Frames(), 100);
  EXPECT_EQ(second.Frames(), int64_t{UsualRateHz / 2});
  folder.Write("up.wav", Bytes("text"));
  EXPECT_FALSE(first.Restart(0)) << "the first's file is no audio now";
  EXPECT_TRUE(second.Restart(0));
  EXPECT_NE(first.Problem(), "");
  EXPECT_EQ(second.Problem(), "") << "the other's problem is not this one's";
  second.Close();
  EXPECT_NE(first.Problem(), "") << "closing the other leaves this one's problem";
}

TEST(FileInputTest, ReopeningLeavesNoDescriptorsBehind) {
  auto open_descriptors = [] {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
  };
  ScratchFolder folder;
  std::string path = folder.Write("in.wav", Wav({}, Repeat(Half, 100)));
  std::string error;
  int before = open_descriptors();
  ASSERT_TRUE(File.Open(path, error)) << error;
  for (int i = 0; i < 50; ++i) {
    folder.Write("in.wav", i % 2 ? Wav({}, Repeat(Half, 100 + i)) : Bytes("text"));
    File.Restart(0);
  }
  File.Close();
  std::string text = folder.Write("text.wav", Bytes("text"));
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(File.Open(text, error));
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
