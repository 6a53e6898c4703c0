// The native libpipewire capture stream and probe against a private PipeWire stack: the
// sinks' monitors listed with their channels and the default marked, a known stereo signal
// heard mixed or one channel at a time, a device opened by name and its removal, a stream
// that follows a new default, a daemon that hangs (SIGSTOP) and one that is killed, and no word
// of PipeWire's log on standard error even when PIPEWIRE_DEBUG asks for one.
#include "host/audio/drivers/pipewire_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host_audio/pipewire_server.h"
#include "tests/host_audio/received_frames.h"
#include "tests/host_audio/server_checks.h"
#include "tests/host_audio/server_process.h"

namespace host::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Eventually;
using testing::OpenInto;
using testing::PipeWireServer;
using testing::Received;

// Close must not wait for a hung server: real slack over "at once".
constexpr auto CloseLimit = 500ms;
// A step the server does not answer takes the answer limit, with slack for a loaded machine.
constexpr auto NoAnswerLimit = std::chrono::milliseconds(3 * pipewire::AnswerLimitMs);
constexpr const char* OtherSink = "tuner_other";
constexpr const char* MonitorOfTheSink = "Monitor of tuner_sink";
constexpr float LeftLevel = 0.4f;
constexpr float RightLevel = -0.1f;
constexpr float LevelTolerance = 0.01f;
constexpr uint32_t PlayedRateHz = 48000;
constexpr uint32_t PlayedSeconds = 30;  // longer than any case listens
// The power of two frames nearest 20 ms at the graph's 48 kHz.
constexpr uint32_t GraphPeriodFrames = 1024;

class PipeWireCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = PipeWireServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
  }

  void TearDown() override {
    if (player > 0) {
      kill(player, SIGKILL);
      PipeWireServer::Wait(player);
    }
    testing::ShowServerLogOnFailure(server);
  }

  std::vector<CaptureDevice> Devices() {
    std::string error;
    std::vector<CaptureDevice> devices = pipewire::ProbeInputs(error);
    EXPECT_FALSE(devices.empty()) << error;
    return devices;
  }

  // The device of the node `node` (the sink's, for its monitor).
  CaptureDevice Device(const std::string& node) {
    for (const CaptureDevice& device : Devices())
      if (device.server_id == node) return device;
    ADD_FAILURE() << "no device of " << node;
    return {};
  }

  bool Open(CaptureStream& stream, const CaptureDevice& device, std::string& error) {
    return OpenInto(stream, device, received, error);
  }

  // Runs a pactl command against the server; its standard output.
  std::string Pactl(const std::string& arguments) {
    return testing::CheckedPactl(server, arguments);
  }

  // A null sink of the server's own, whose monitor is a second capture device.
  void AddOtherSink() {
    Pactl(std::string("load-module module-null-sink sink_name=") + OtherSink);
    ASSERT_TRUE(Eventually([&] {
      std::string error;
      for (const CaptureDevice& d : pipewire::ProbeInputs(error))
        if (d.server_id == OtherSink) return true;
      return false;
    })) << "the other sink never came";
  }

  // Plays LeftLevel and RightLevel, each on its own channel, into the test sink.
  void PlayStereoLevels() {
    std::string raw = server.Folder() + "/levels.raw";
    {
      std::ofstream out(raw, std::ios::binary);
      std::vector<float> frames(2 * PlayedRateHz);
      for (size_t i = 0; i < frames.size(); i += 2) {
        frames[i] = LeftLevel;
        frames[i + 1] = RightLevel;
      }
      for (uint32_t s = 0; s < PlayedSeconds; ++s)
        out.write(reinterpret_cast<const char*>(frames.data()),
                  static_cast<std::streamsize>(frames.size() * sizeof(float)));
    }
    player = server.Spawn(
        {"sh", "-c",
         "exec '" + testing::ServerProgram("paplay") +
             "' --raw --format=float32le --channels=2 --rate=" + std::to_string(PlayedRateHz) +
             " --device=" + PipeWireServer::SinkName + " < " + raw});
    ASSERT_GT(player, 0);
  }

  PipeWireServer server;
  Received received;
  pid_t player = -1;
};

TEST_F(PipeWireCaptureTest, ListsTheSinksMonitorsWithTheirChannelsTheDefaultMarked) {
  AddOtherSink();
  std::vector<CaptureDevice> devices = Devices();
  ASSERT_EQ(devices.size(), 2u);
  const CaptureDevice& sink = devices[0];
  EXPECT_EQ(sink.api, Api::PipeWire);
  EXPECT_EQ(sink.name, MonitorOfTheSink);
  EXPECT_EQ(sink.server_id, PipeWireServer::SinkName);
  EXPECT_TRUE(sink.monitor);
  EXPECT_TRUE(sink.is_default);
  EXPECT_EQ(sink.rate_hz, PlayedRateHz);
  EXPECT_EQ(sink.channel_names, (std::vector<std::string>{"FL", "FR"}));
  EXPECT_EQ(devices[1].server_id, OtherSink);
  EXPECT_FALSE(devices[1].is_default);
}

TEST_F(PipeWireCaptureTest, HearsTheChannelsMixedOrTheOneChosenAtTheGraphsRate) {
  PlayStereoLevels();
  struct Case {
    uint32_t channel;
    float level;
    const char* what;
  };
  const Case cases[] = {
      {MixAllChannels, (LeftLevel + RightLevel) / 2, "both channels, their mean"},
      {1, LeftLevel, "the left channel alone"},
      {2, RightLevel, "the right channel alone"},
  };
  for (const Case& c : cases) {
    CaptureDevice device = Device(PipeWireServer::SinkName);
    device.follows_default = true;
    device.channel = c.channel;
    received.frames = 0;
    CaptureStream stream{pipewire::Stream};
    std::string error;
    ASSERT_TRUE(Open(stream, device, error)) << c.what << ": " << error;
    EXPECT_EQ(stream.RateHz(), PlayedRateHz) << c.what;
    EXPECT_EQ(stream.PeriodFrames(), GraphPeriodFrames) << c.what;
    EXPECT_TRUE(Eventually([&] {
      return std::fabs(received.last_level - c.level) < LevelTolerance;
    })) << c.what
        << ": heard " << received.last_level;
    uint64_t start_frames = received.frames;
    auto start = Clock::now();
    std::this_thread::sleep_for(500ms);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NEAR((received.frames - start_frames) / seconds, PlayedRateHz, 0.15 * PlayedRateHz)
        << c.what;
  }
  CaptureDevice device = Device(PipeWireServer::SinkName);
  device.channel = 3;
  CaptureStream stream{pipewire::Stream};
  std::string error;
  EXPECT_FALSE(Open(stream, device, error));
  EXPECT_EQ(error, "it has 2 channels, not 3");
  EXPECT_FALSE(received.out_of_range);
  EXPECT_EQ(received.failures, 0);
}

TEST_F(PipeWireCaptureTest, ADeviceOpenedByNameIsHeardAndItsRemovalIsOneFailure) {
  AddOtherSink();
  CaptureDevice device = Device(OtherSink);
  CaptureStream stream{pipewire::Stream};
  std::string error;
  ASSERT_TRUE(Open(stream, device, error)) << error;
  ASSERT_TRUE(Eventually([&] { return received.frames > 0; }));
  // Linked to the device named, not to the default.
  std::string streams = Pactl("list short source-outputs");
  std::string other_index = Pactl(std::string("list short sources | awk '$2 == \"") + OtherSink +
                                  ".monitor\" {print $1}'");
  EXPECT_NE(Pactl("list short source-outputs | awk '$3 != \"-\" {print $2}' | head -n1"),
            std::string())
      << streams;
  EXPECT_EQ(Pactl("list short source-outputs | awk '$3 != \"-\" {print $2}' | head -n1"),
            other_index)
      << streams;
  Pactl("unload-module module-null-sink");
  EXPECT_TRUE(Eventually([&] { return received.failures > 0; })) << "no failure";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(received.failures, 1);
}

TEST_F(PipeWireCaptureTest, AStreamOpenedAsTheDefaultFollowsTheServersNewDefault) {
  AddOtherSink();
  const std::string other_monitor = std::string(OtherSink) + ".monitor";
  auto stream_source = [&] {
    return Pactl("list short source-outputs | awk '$3 != \"-\" {print $2}' | head -n1");
  };
  const std::string other_index =
      Pactl("list short sources | awk '$2 == \"" + other_monitor + "\" {print $1}'");
  ASSERT_FALSE(other_index.empty());
  CaptureDevice device = Device(PipeWireServer::SinkName);
  device.follows_default = true;
  CaptureStream stream{pipewire::Stream};
  std::string error;
  ASSERT_TRUE(Open(stream, device, error)) << error;
  ASSERT_TRUE(Eventually([&] { return received.frames > 0; }));
  ASSERT_NE(stream_source(), other_index);
  Pactl("set-default-source " + other_monitor);
  EXPECT_TRUE(Eventually([&] { return stream_source() == other_index; }))
      << "still on the old default";
  uint64_t moved_at = received.frames;
  EXPECT_TRUE(Eventually([&] { return received.frames > moved_at + PlayedRateHz / 2; }))
      << "half a second of frames from the new default";
  EXPECT_EQ(received.failures, 0);
}

TEST_F(PipeWireCaptureTest, AHungDaemonDelaysNothingBeyondTheAnswerLimit) {
  CaptureDevice device = Device(PipeWireServer::SinkName);
  CaptureStream stream{pipewire::Stream};
  std::string error;
  ASSERT_TRUE(Open(stream, device, error)) << error;
  ASSERT_TRUE(Eventually([&] { return received.frames > 0; }));
  server.PauseDaemon();

  auto start = Clock::now();
  stream.Close();
  EXPECT_LT(Clock::now() - start, CloseLimit) << "Close waited for the hung server";

  start = Clock::now();
  CaptureStream other{pipewire::Stream};
  EXPECT_FALSE(Open(other, device, error));
  EXPECT_LT(Clock::now() - start, NoAnswerLimit);
  EXPECT_EQ(error, "the server did not answer within 1 s");

  start = Clock::now();
  EXPECT_TRUE(pipewire::ProbeInputs(error).empty());
  EXPECT_LT(Clock::now() - start, NoAnswerLimit);
  EXPECT_EQ(error, "the server did not answer within 1 s");
  server.ResumeDaemon();

  // Back: found and heard again.
  received.frames = 0;
  ASSERT_TRUE(Open(other, Device(PipeWireServer::SinkName), error)) << error;
  EXPECT_TRUE(Eventually([&] { return received.frames > 0; }));
}

// PipeWire's log goes to standard error, the tuner's screen: asked for at its most verbose,
// it still says nothing there, in a probe, an opening or the death of the stream's server.
TEST_F(PipeWireCaptureTest, AKilledDaemonIsOneFailureThenNoServerAndNothingOnStandardError) {
  std::string said = server.Folder() + "/stderr.txt";
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  std::FILE* capture = std::fopen(said.c_str(), "w");
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), STDERR_FILENO);
  setenv("PIPEWIRE_DEBUG", "5", 1);  // read once, by the first call into the library

  CaptureDevice device = Device(PipeWireServer::SinkName);
  CaptureStream stream{pipewire::Stream};
  std::string error;
  bool opened = Open(stream, device, error);
  bool heard = opened && Eventually([&] { return received.frames > 0; });
  server.Stop(SIGKILL);
  bool failed = Eventually([&] { return received.failures > 0; });
  std::this_thread::sleep_for(100ms);
  stream.Close();
  std::vector<CaptureDevice> after = pipewire::ProbeInputs(error);
  std::string probe_error = error;
  bool reopened = Open(stream, device, error);

  unsetenv("PIPEWIRE_DEBUG");
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  ASSERT_TRUE(opened) << error;
  EXPECT_TRUE(heard);
  EXPECT_TRUE(failed);
  EXPECT_EQ(received.failures, 1);
  EXPECT_TRUE(after.empty());
  EXPECT_EQ(probe_error, "no server running");
  EXPECT_FALSE(reopened);
  EXPECT_EQ(error, "no server running");
  EXPECT_EQ(testing::LogTail(said), "") << "written to standard error";
}

}  // namespace
}  // namespace host::audio
