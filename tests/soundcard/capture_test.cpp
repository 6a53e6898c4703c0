// What a capture hears: a sine at the card's input against the ideal samples at the exact
// instants, an audio file against the file resampled at those instants, the file starting
// again at each reset of the card, and no card at all.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "board/machine.h"
#include "card_fixture.h"
#include "host/audio/converter_level.h"
#include "host/audio/file_input.h"
#include "runtime/console.h"
#include "soundcard/dsp_access.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"

namespace {

using board::Ticks;

host::audio::file::FileInput File;

constexpr double SineHz = 110.0;
constexpr double SineLevel = 0.7;

double Seconds(Ticks t) {
  return static_cast<double>(t) / board::TimerClockHz;
}

Ticks FirstConversion = 0;
bool FirstSeen = false;

bool SineRestart(Ticks) {
  FirstSeen = false;
  return true;
}
uint8_t SineSample(Ticks at) {
  if (!FirstSeen) FirstConversion = at;
  FirstSeen = true;
  return host::audio::ConverterByte(SineLevel *
                                    std::sin(2 * std::numbers::pi * SineHz * Seconds(at)));
}

TEST(CaptureTest, ASineIsSampledAtExactlyOneTimerPeriodApart) {
  card_fixture::PowerOn({SineRestart, SineSample});
  soundcard::ResetCard();
  FirstSeen = false;
  card_fixture::Capture();
  std::vector<uint8_t> got = card_fixture::CapturedBytes();
  for (int k = 0; k < spectrum::SampleCount; ++k) {
    // t0 + k * 290 / 1193180 s, computed here in seconds from the first instant.
    double t = Seconds(FirstConversion) + k * 290.0 / 1193180.0;
    double ideal = 128.0 + 128.0 * SineLevel * std::sin(2 * std::numbers::pi * SineHz * t);
    ASSERT_NEAR(got[k], ideal, 1.0) << "sample " << k;
  }
}

// A WAV file written by the test: stereo at 44.1 kHz, the left channel a 196 Hz sine and the
// right a slow ramp, so mixing and resampling both show.
class FileCaptureTest : public ::testing::Test {
 protected:
  static constexpr int RateHz = 44100;
  static constexpr int Frames = RateHz * 3;
  std::vector<float> mono_;
  std::string path_;

  void SetUp() override {
    std::string name =
        (std::filesystem::temp_directory_path() / "quorv_capture_XXXXXX.wav").string();
    int fd = mkstemps(name.data(), 4);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    SF_INFO info{};
    info.samplerate = RateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path_.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(2 * Frames);
    mono_.resize(Frames);
    for (int i = 0; i < Frames; ++i) {
      float left = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 196.0 * i / RateHz));
      float right = static_cast<float>(-0.5 + static_cast<double>(i) / Frames);
      frames[2 * i] = left;
      frames[2 * i + 1] = right;
      mono_[i] = static_cast<float>((static_cast<double>(left) + right) / 2);
    }
    ASSERT_EQ(sf_writef_float(file, frames.data(), Frames), Frames);
    sf_close(file);
    std::string error;
    ASSERT_TRUE(File.Open(path_, error)) << error;
    card_fixture::PowerOn(File.Jack());
  }
  void TearDown() override {
    File.Close();
    std::remove(path_.c_str());
  }

  // The file's level `since` ticks after the reset, resampled here from the frames written.
  double Resampled(Ticks since) const {
    double position = Seconds(since) * RateHz;
    int64_t whole = static_cast<int64_t>(position);
    double fraction = position - whole;
    double a = mono_[whole % Frames], b = mono_[(whole + 1) % Frames];
    return a + (b - a) * fraction;
  }
};

Ticks ResetDoneAt = 0;
std::vector<Ticks> Instants;
bool RecordingRestart(Ticks at) {
  ResetDoneAt = at;
  Instants.clear();
  return File.Restart(at);
}
uint8_t RecordingSample(Ticks at) {
  Instants.push_back(at);
  return File.SampleAt(at);
}

TEST_F(FileCaptureTest, ACaptureIsTheFileResampledAtTheSamplingInstants) {
  card_fixture::PowerOn({RecordingRestart, RecordingSample});
  soundcard::ResetCard();
  runtime::Delay(700);
  card_fixture::Capture();
  std::vector<uint8_t> got = card_fixture::CapturedBytes();
  ASSERT_EQ(Instants.size(), 8192u);
  for (int k = 0; k < spectrum::SampleCount; ++k) {
    double ideal = 128.0 + 128.0 * Resampled(Instants[k] - ResetDoneAt);
    ASSERT_NEAR(got[k], ideal, 1.0) << "sample " << k;
  }
}

TEST_F(FileCaptureTest, EachResetOfTheCardPlaysTheFileFromItsStartAndItLoops) {
  card_fixture::PowerOn({RecordingRestart, RecordingSample});
  for (int session = 0; session < 2; ++session) {
    soundcard::ResetCard();
    runtime::Delay(2500);  // the capture runs over the end of the 3 s file
    card_fixture::Capture();
    std::vector<uint8_t> got = card_fixture::CapturedBytes();
    ASSERT_EQ(Instants.size(), 8192u);
    for (int k = 0; k < spectrum::SampleCount; ++k) {
      double ideal = 128.0 + 128.0 * Resampled(Instants[k] - ResetDoneAt);
      ASSERT_NEAR(got[k], ideal, 1.0) << "session " << session << ", sample " << k;
    }
    runtime::Delay(4000);  // without the restart, the second would hear 7 s further on
  }
}

TEST_F(FileCaptureTest, AFileThatEndsBeforeItsHeaderSaysLoopsOverWhatItHolds) {
  File.Close();
  // Cut the data short: the header still declares three seconds.
  ASSERT_EQ(truncate(path_.c_str(), 44 + 8 * RateHz / 2), 0);
  std::string error;
  ASSERT_TRUE(File.Open(path_, error)) << error;
  card_fixture::PowerOn(File.Jack());
  soundcard::ResetCard();
  runtime::Delay(100);
  card_fixture::Capture();
  EXPECT_LE(File.Frames(), RateHz / 2 + 1);
  EXPECT_GT(File.Frames(), RateHz / 3);
}

TEST(NoCardTest, EveryBasePortReportsTheCardMissing) {
  card_fixture::PowerOn({}, false);
  for (uint16_t port : {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}) {
    state::BasePort = port;
    soundcard::ResetCard();
    EXPECT_NE(state::CardMissing, 0) << std::hex << port;
  }
}

}  // namespace
