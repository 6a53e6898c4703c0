// The libjack capture stream and probe against private jackd1 servers on the dummy driver: the
// sources and their ports listed, every port mixed or one chosen, the server's rate and period,
// a server that quits, and another client's connection at a period libjack cannot mix.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "host/audio/drivers/jack_capture.h"
#include "tests/host_audio/jack_server.h"
#include "tests/host_audio/received_frames.h"
#include "tests/host_audio/server_checks.h"
#include "tests/host_audio/server_process.h"

namespace host::audio {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::JackServer;
using testing::OnFailure;
using testing::OnFrames;
using testing::Received;

// The two periods steer the last test, which sorts them by their remainder by four: 256 leaves 0
// and 333 leaves 1.
constexpr uint32_t EvenPeriod = 256;
constexpr uint32_t OddPeriod = 333;  // jack1's mix of two connections faults at this period
constexpr uint32_t CapturePorts = 4;
// The two levels give four distinct results: 0.4 and -0.1 alone, 0.15 as their mean and 0.3 as
// their sum. A wrong port or a wrong way of mixing therefore shows in the level heard.
constexpr float OutOneLevel = 0.4f;
constexpr float OutTwoLevel = -0.1f;
constexpr float LevelTolerance = 1e-6f;
// Neither test period equals this wish, so a stream that reported the wish back would fail the
// check of PeriodFrames().
constexpr uint32_t WishedPeriodFrames = 960;  // 20 ms: JACK keeps its own

// Each test gets a server of its own, with the test parameter as its period in frames. The member
// is built before SetUp runs, so the environment already points at this server when a test first
// probes.
class JackStreamTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if (std::string missing = JackServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The place in the list sets the port: out_1 plays 0.4 and out_2 plays -0.1. The server must
    // be up first, since the source is its client.
    ASSERT_TRUE(server.StartSource({OutOneLevel, OutTwoLevel}, error)) << error;
  }

  void TearDown() override { testing::ShowServerLogOnFailure(server); }

  // Probes afresh and returns a copy, which a test may change. A missing name is recorded as a
  // non-fatal failure, because a fatal assertion cannot be used in a function that returns a
  // value; the test then goes on with an empty device.
  CaptureDevice Device(const std::string& name) {
    std::string error;
    for (const CaptureDevice& device : jack::ProbeInputs(error))
      if (device.name == name) return device;
    ADD_FAILURE() << "no device " << name << " (" << error << ")";
    return {};
  }

  JackServer server{GetParam(), CapturePorts};
};

TEST_P(JackStreamTest, ListsEverySourceWithItsPortsTheHardwareFirst) {
  std::string error;
  std::vector<CaptureDevice> devices = jack::ProbeInputs(error);
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(devices.size(), 2u) << error;
  EXPECT_EQ(devices[0].name, "system");
  EXPECT_TRUE(devices[0].is_default);
  EXPECT_EQ(devices[0].channel_names,
            (std::vector<std::string>{"capture_1", "capture_2", "capture_3", "capture_4"}));
  EXPECT_EQ(devices[1].name, JackServer::SourceName);
  EXPECT_FALSE(devices[1].is_default);
  EXPECT_EQ(devices[1].channel_names, (std::vector<std::string>{"out_1", "out_2"}));
  for (const CaptureDevice& device : devices) EXPECT_EQ(device.rate_hz, JackServer::RateHz);
}

TEST_P(JackStreamTest, HearsEveryPortMixedOrTheOneChosenAtTheServersRateAndPeriod) {
  struct Case {
    uint32_t channel;
    float level;
    const char* what;
  };
  const Case cases[] = {
      {MixAllChannels, (OutOneLevel + OutTwoLevel) / 2, "both ports, their mean"},
      {1, OutOneLevel, "the first port alone"},
      {2, OutTwoLevel, "the second port alone"},
  };
  for (const Case& c : cases) {
    CaptureDevice device = Device(JackServer::SourceName);
    device.channel = c.channel;
    // Declared before the stream, so it is destroyed after it: the callbacks are given its
    // address.
    Received received;
    CaptureStream stream{jack::Stream};
    std::string error;
    ASSERT_TRUE(stream.Open(device, WishedPeriodFrames, OnFrames, OnFailure, &received, error))
        << c.what << ": " << error;
    EXPECT_EQ(stream.RateHz(), JackServer::RateHz) << c.what;
    EXPECT_EQ(stream.PeriodFrames(), GetParam()) << c.what;
    // The first cycles may run before the stream's connections are made.
    EXPECT_TRUE(Eventually([&] {
      return received.frames > 0 && std::fabs(received.last_level - c.level) < LevelTolerance;
    })) << c.what
        << ": heard " << received.last_level;
    stream.Close();
    EXPECT_EQ(received.failures, 0) << c.what;
  }
}

TEST_P(JackStreamTest, AChannelTheDeviceLacksIsRefusedWithWhy) {
  CaptureDevice device = Device(JackServer::SourceName);
  // One past the source's two ports, the smallest channel number that must be refused.
  device.channel = 3;
  Received received;
  CaptureStream stream{jack::Stream};
  std::string error;
  EXPECT_FALSE(stream.Open(device, WishedPeriodFrames, OnFrames, OnFailure, &received, error));
  EXPECT_EQ(error, "it has 2 channels, not 3");
}

TEST_P(JackStreamTest, AServerThatQuitsIsOneFailure) {
  CaptureDevice device = Device("system");
  Received received;
  CaptureStream stream{jack::Stream};
  std::string error;
  ASSERT_TRUE(stream.Open(device, WishedPeriodFrames, OnFrames, OnFailure, &received, error))
      << error;
  // Frames must flow first, so that the failure counted below comes from a running stream and not
  // from its start.
  ASSERT_TRUE(Eventually([&] { return received.frames > 0; }));
  server.Stop(SIGTERM);
  EXPECT_TRUE(Eventually([&] { return received.failures > 0; }));
  stream.Close();
  // The wait above ends at the first report; the exact count, read after closing, also catches a
  // second one.
  EXPECT_EQ(received.failures, 1);
}

TEST_P(JackStreamTest, AnotherClientsConnectionIsHeardOrUndoneWhereLibjackCannotMix) {
  CaptureDevice device = Device(JackServer::SourceName);
  device.channel = 2;
  Received received;
  CaptureStream stream{jack::Stream};
  std::string error;
  ASSERT_TRUE(stream.Open(device, WishedPeriodFrames, OnFrames, OnFailure, &received, error))
      << error;
  // One chosen channel needs one input port, and its full name is what the connection calls below
  // take.
  std::vector<std::string> inputs = server.InputPorts("Quorvantelbrix");
  ASSERT_EQ(inputs.size(), 1u);
  // Its own connection may come after Open returns, so it is awaited before the second is added.
  ASSERT_TRUE(Eventually([&] { return server.Feeds(2, inputs[0]); }));
  ASSERT_TRUE(server.ConnectSource(1, inputs[0]));
  bool mixable = GetParam() % 4 == 0;
  if (mixable) {
    EXPECT_TRUE(Eventually([&] {
      // The sum, 0.3, and not the mean, 0.15: both feeds meet in one input port, before the stream
      // sees them.
      return std::fabs(received.last_level - (OutOneLevel + OutTwoLevel)) < LevelTolerance;
    })) << "both feeds summed, as libjack mixes them: heard "
        << received.last_level;
  } else {
    // The test itself never disconnects out_1, so the connection can vanish only by another hand.
    EXPECT_TRUE(Eventually([&] { return !server.Feeds(1, inputs[0]); })) << "the other undone";
    // Waiting for more than a period's frames past this count keeps a level left from before the
    // undoing from passing.
    uint64_t before = received.frames;
    EXPECT_TRUE(Eventually([&] {
      return received.frames > before + GetParam() &&
             std::fabs(received.last_level - OutTwoLevel) < LevelTolerance;
    })) << "its own source heard on: "
        << received.last_level;
  }
  // Holds in both branches: the stream's own connection outlasts the other client's, and the
  // episode counts as no failure.
  EXPECT_TRUE(server.Feeds(2, inputs[0]));
  stream.Close();
  EXPECT_EQ(received.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, JackStreamTest, ::testing::Values(EvenPeriod, OddPeriod),
                         [](const ::testing::TestParamInfo<uint32_t>& period) {
                           // Yields Period256 and Period333; GoogleTest needs these suffixes
                           // unique and made of letters, digits or underscores.
                           return "Period" + std::to_string(period.param);
                         });

}  // namespace
}  // namespace host::audio
