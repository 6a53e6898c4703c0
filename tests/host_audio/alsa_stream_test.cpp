// The alsa-lib capture stream and probe through an ALSA configuration of the test's own
// (ALSA_CONFIG_PATH): its pulse plugin into a private PulseAudio server, beside a device that
// captures nothing and one of a card that is not there, so that no sound card is needed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "host/audio/drivers/alsa_capture.h"
#if QUORV_WITH_JACK
#include "host/audio/drivers/jack_capture.h"
#endif
#include "tests/host_audio/pulse_server.h"
#include "tests/host_audio/received_frames.h"

namespace host::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ArrivalLimit;
using testing::OnFailure;
using testing::OnFrames;
using testing::PulseServer;
using testing::Received;

constexpr const char* Capture = "quorvpulse";
constexpr uint32_t RateHz = 48000;
constexpr uint32_t PeriodFrames = RateHz / 50;  // 20 ms
constexpr auto CloseLimit = 500ms;              // the thread's poll gives up within 100 ms
constexpr const char* PulsePlugin = "alsa-lib/libasound_module_pcm_pulse.so";
constexpr const char* JackPlugin = "alsa-lib/libasound_module_pcm_jack.so";

// Whether one of ALSA's plugins is installed, in the library folder of any architecture.
bool PluginInstalled(const char* plugin) {
  std::error_code ignored;
  if (std::filesystem::exists(std::string("/usr/lib/") + plugin, ignored)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", ignored))
    if (std::filesystem::exists(entry.path() / plugin, ignored)) return true;
  return false;
}

bool PulsePluginInstalled() {
  return PluginInstalled(PulsePlugin);
}

class AlsaStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!PulsePluginInstalled())
      GTEST_SKIP() << "ALSA's pulse plugin is not installed (apt-get install libasound2-plugins)";
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    std::string path = server.Folder() + "/asound.conf";
    std::ofstream config(path);
    config << "pcm." << Capture << " { type pulse hint { show on description \"capture\" } }\n"
           << "pcm.gone { type hw card 99 hint { show on description \"no such card\" } }\n"
           << "pcm.null { type null hint { show on description \"discard\" } }\n"
           << "pcm.jackin { type jack capture_ports { 0 system:capture_1 } "
           << "hint { show on description \"a JACK server that is not there\" } }\n";
    config.close();
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  }
  void TearDown() override { unsetenv("ALSA_CONFIG_PATH"); }

  PulseServer server;
  Received received;
};

TEST_F(AlsaStreamTest, ListsOnlyTheDevicesThatOpenAndCaptureSomething) {
  std::string error;
  std::vector<CaptureDevice> devices = alsa::ProbeInputs(error);
  ASSERT_EQ(devices.size(), 1u) << error;
  EXPECT_EQ(devices[0].name, Capture);
  EXPECT_EQ(devices[0].rate_hz, RateHz) << "the rate nearest 48000 Hz the device offers";
  EXPECT_TRUE(devices[0].channel_names.empty()) << "a plugin that takes any count lists none";
}

// Probes left behind by a stalled server run beside newer ones: the jack plugin's device and
// JACK's own probe each open a libjack client, and libjack's shared state, torn down by two at
// once, once held both threads for good.
TEST_F(AlsaStreamTest, ProbesOnSeveralThreadsAtOnceAllFinish) {
#if !QUORV_WITH_JACK
  GTEST_SKIP() << "this build has no JACK driver to probe beside ALSA's jack plugin";
#else
  if (!PluginInstalled(JackPlugin))
    GTEST_SKIP() << "ALSA's jack plugin is not installed (apt-get install libasound2-plugins)";
  setenv("JACK_DEFAULT_SERVER", "quorv-none", 1);  // no server: each client fails at once
  constexpr int Threads = 6;
  constexpr int Rounds = 15;
  auto finished = std::make_shared<std::atomic<int> >(0);  // a held thread outlives the test
  for (int t = 0; t < Threads; ++t)
    std::thread([finished, t] {
      for (int round = 0; round < Rounds; ++round) {
        std::string error;
        if ((round + t) % 2 == 0)
          alsa::ProbeInputs(error);
        else
          jack::ProbeInputs(error);
      }
      ++*finished;
    }).detach();
  Clock::time_point limit = Clock::now() + 30s;
  while (*finished < Threads && Clock::now() < limit) std::this_thread::sleep_for(10ms);
  // A thread still held is left to the process's end: nothing else can free it.
  ASSERT_EQ(*finished, Threads) << "probes still held after 30 s";
  unsetenv("JACK_DEFAULT_SERVER");
#endif
}

TEST_F(AlsaStreamTest, DeliversAtTheDevicesRateAndClosesAtOnce) {
  std::string error;
  std::vector<CaptureDevice> devices = alsa::ProbeInputs(error);
  ASSERT_EQ(devices.size(), 1u) << error;
  CaptureStream stream{alsa::Stream};
  ASSERT_TRUE(stream.Open(devices[0], PeriodFrames, OnFrames, OnFailure, &received, error))
      << error;
  EXPECT_EQ(stream.RateHz(), RateHz);
  EXPECT_GE(stream.PeriodFrames(), PeriodFrames / 2);
  EXPECT_LE(stream.PeriodFrames(), PeriodFrames * 2);
  auto deadline = Clock::now() + ArrivalLimit;
  while (received.frames == 0 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  uint64_t start_frames = received.frames;
  ASSERT_GT(start_frames, 0u);
  auto start = Clock::now();
  std::this_thread::sleep_for(1s);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_NEAR((received.frames - start_frames) / seconds, RateHz, 0.15 * RateHz);
  auto closing = Clock::now();
  stream.Close();
  EXPECT_LT(Clock::now() - closing, CloseLimit);
  EXPECT_EQ(received.failures, 0);
}

TEST_F(AlsaStreamTest, AChannelBeyondTheDevicesIsRefusedWithWhy) {
  std::string error;
  std::vector<CaptureDevice> devices = alsa::ProbeInputs(error);
  ASSERT_EQ(devices.size(), 1u) << error;
  CaptureDevice device = devices[0];
  device.channel = 40;
  CaptureStream stream{alsa::Stream};
  EXPECT_FALSE(stream.Open(device, PeriodFrames, OnFrames, OnFailure, &received, error));
  EXPECT_EQ(error, "it has 32 channels, not 40");
}

}  // namespace
}  // namespace host::audio
