// The native libpulse capture stream and probe against private PulseAudio and PipeWire
// servers: frames at the stream's rate, a stream moved to another source, a server that
// hangs (SIGSTOP) and one that is killed.
#include "host/audio/drivers/pulse_capture.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/host_audio/pipewire_server.h"
#include "tests/host_audio/pulse_server.h"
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
using testing::PulseServer;
using testing::Received;

// Close must not wait for a hung server: real slack over "at once".
constexpr auto CloseLimit = 500ms;
// A step the server does not answer takes the answer limit, with slack for a loaded machine.
constexpr auto NoAnswerLimit = std::chrono::milliseconds(3 * pulse::AnswerLimitMs);
constexpr const char* OtherSink = "tuner_other";

// googletest builds a new fixture for each test, so each has a server and folder of its own. The
// order matters: the server's constructor sets the environment, SetUp starts it, TearDown reads
// its log, and only then does its destructor remove the folder.
template <typename Server>
class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = Server::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
  }

  // A failure against a server is read with what the server said.
  void TearDown() override { testing::ShowServerLogOnFailure(server); }

  // Asks the server anew on each call. ADD_FAILURE stands in for an ASSERT, which cannot be used
  // in a function that returns a value, so the caller goes on with an empty device in a test
  // already marked as failed.
  CaptureDevice DefaultDevice() {
    std::string error;
    std::vector<CaptureDevice> devices = pulse::ProbeInputs(error);
    for (const CaptureDevice& device : devices)
      if (device.is_default) return device;
    ADD_FAILURE() << "no default source (" << error << ")";
    return {};
  }

  bool Open(CaptureStream& stream, const CaptureDevice& device, std::string& error) {
    return OpenInto(stream, device, received, error);
  }

  // Runs a pactl command against the server; its standard output.
  std::string Pactl(const std::string& arguments) {
    return testing::CheckedPactl(server, arguments);
  }

  Server server;
  // Written on the library's thread through the callbacks' user pointer. It outlives the streams,
  // which are locals of the test bodies.
  Received received;
};

using Servers = ::testing::Types<PulseServer, PipeWireServer>;
// Each test below is compiled and run once for each server. The fixture's base depends on the
// type, so its members need "this->".
TYPED_TEST_SUITE(PulseCaptureTest, Servers);

TYPED_TEST(PulseCaptureTest, TheDefaultSourceDeliversFramesAtTheStreamsRate) {
  CaptureDevice device = this->DefaultDevice();
  EXPECT_EQ(device.server_id, std::string(TypeParam::SinkName) + ".monitor");
  CaptureStream stream{pulse::Stream};
  std::string error;
  ASSERT_TRUE(this->Open(stream, device, error)) << error;
  EXPECT_EQ(stream.RateHz(), device.rate_hz);
  EXPECT_GT(stream.PeriodFrames(), 0u);
  // Measuring starts only once frames flow, else the time the stream needs to get going would
  // lower the rate.
  ASSERT_TRUE(Eventually([&] { return this->received.frames > 0; }));
  uint64_t start_frames = this->received.frames;
  auto start = Clock::now();
  std::this_thread::sleep_for(1s);
  // A sleep can overrun, so the count is divided by the time really gone. With a stream at 48000
  // Hz, 15 % is 7200, and 40800 to 55200 frames a second pass.
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double rate = (this->received.frames - start_frames) / seconds;
  EXPECT_NEAR(rate, stream.RateHz(), 0.15 * stream.RateHz());
  EXPECT_FALSE(this->received.out_of_range);
  EXPECT_EQ(this->received.failures, 0);
}

TYPED_TEST(PulseCaptureTest, AStreamMovedToAnotherSourceGoesOnDelivering) {
  // Needs no unloading: the module goes with the test's own server.
  this->Pactl(std::string("load-module module-null-sink sink_name=") + OtherSink);
  // A fresh null sink's monitor on PulseAudio delivers only once the sink was suspended.
  this->Pactl(std::string("suspend-sink ") + OtherSink + " 1");
  this->Pactl(std::string("suspend-sink ") + OtherSink + " 0");
  CaptureStream stream{pulse::Stream};
  std::string error;
  ASSERT_TRUE(this->Open(stream, this->DefaultDevice(), error)) << error;
  ASSERT_TRUE(Eventually([&] { return this->received.frames > 0; }));
  std::string index = this->Pactl("list short source-outputs | cut -f1");
  ASSERT_FALSE(index.empty());
  this->Pactl("move-source-output " + index.substr(0, index.find('\n')) + " " + OtherSink +
              ".monitor");
  uint64_t moved_at = this->received.frames;
  // moved_at is read after pactl has ended, so frames counted before do not help. At 48000 Hz
  // 24000 more must arrive within Eventually's five seconds.
  EXPECT_TRUE(Eventually([&] { return this->received.frames > moved_at + stream.RateHz() / 2; }))
      << "half a second of frames after the move";
  EXPECT_EQ(this->received.failures, 0);
}

TYPED_TEST(PulseCaptureTest, AStreamOpenedAsTheDefaultFollowsTheServersNewDefault) {
  this->Pactl(std::string("load-module module-null-sink sink_name=") + OtherSink);
  this->Pactl(std::string("suspend-sink ") + OtherSink + " 1");
  this->Pactl(std::string("suspend-sink ") + OtherSink + " 0");
  const std::string other_monitor = std::string(OtherSink) + ".monitor";
  // awk's print ends the index with a newline, here and in stream_source, so that both can be
  // compared as they are.
  auto source_index = [&](const std::string& name) {
    return this->Pactl("list short sources | awk '$2 == \"" + name + "\" {print $1}'");
  };
  // The tuner's stream: a client's, not the server's own loopback.
  auto stream_source = [&] {
    return this->Pactl("list short source-outputs | awk '$3 != \"-\" {print $2}' | head -n1");
  };
  const std::string other_index = source_index(other_monitor);
  // An empty index would equal the empty answer stream_source gives while no client's stream is
  // listed, and the wait below would pass for nothing.
  ASSERT_FALSE(other_index.empty());
  // PulseAudio moves a stream opened by name too; PipeWire only one opened for no source.
  CaptureDevice device = this->DefaultDevice();
  device.follows_default = true;
  CaptureStream stream{pulse::Stream};
  std::string error;
  ASSERT_TRUE(this->Open(stream, device, error)) << error;
  ASSERT_TRUE(Eventually([&] { return this->received.frames > 0; }));
  // Were the stream on the other monitor already, the check after the change would prove nothing.
  ASSERT_NE(stream_source(), other_index);
  this->Pactl("set-default-source " + other_monitor);
  // The move is the server's own act, not pactl's, so it may come after the command has returned;
  // each poll runs pactl again.
  EXPECT_TRUE(Eventually([&] { return stream_source() == other_index; }))
      << "still on the old default";
  uint64_t moved_at = this->received.frames;
  EXPECT_TRUE(Eventually([&] { return this->received.frames > moved_at + stream.RateHz() / 2; }))
      << "half a second of frames from the new default";
  EXPECT_EQ(this->received.failures, 0);
}

TYPED_TEST(PulseCaptureTest, AHungServerDelaysNothingBeyondTheAnswerLimit) {
  CaptureDevice device = this->DefaultDevice();
  CaptureStream stream{pulse::Stream};
  std::string error;
  ASSERT_TRUE(this->Open(stream, device, error)) << error;
  ASSERT_TRUE(Eventually([&] { return this->received.frames > 0; }));
  // Only EXPECTs follow until Resume: a failed ASSERT would leave the body with the server still
  // stopped.
  this->server.Pause();

  auto start = Clock::now();
  stream.Close();
  EXPECT_LT(Clock::now() - start, CloseLimit) << "Close waited for the hung server";

  start = Clock::now();
  // The stream whose Open fails here is opened again after Resume, so a failure must leave it
  // usable.
  CaptureStream other{pulse::Stream};
  EXPECT_FALSE(this->Open(other, device, error));
  EXPECT_LT(Clock::now() - start, NoAnswerLimit);
  EXPECT_EQ(error, "the server did not answer within 1 s");

  start = Clock::now();
  EXPECT_TRUE(pulse::ProbeInputs(error).empty());
  EXPECT_LT(Clock::now() - start, NoAnswerLimit);
  EXPECT_EQ(error, "the server did not answer within 1 s");
  this->server.Resume();

  // Back: found and heard again.
  this->received.frames = 0;
  ASSERT_TRUE(this->Open(other, this->DefaultDevice(), error)) << error;
  // The count was set to 0 after the first stream was closed, otherwise its frames would satisfy
  // this wait at once.
  EXPECT_TRUE(Eventually([&] { return this->received.frames > 0; }));
}

TYPED_TEST(PulseCaptureTest, AKilledServerIsOneFailureAndThenNoServer) {
  CaptureDevice device = this->DefaultDevice();
  CaptureStream stream{pulse::Stream};
  std::string error;
  ASSERT_TRUE(this->Open(stream, device, error)) << error;
  ASSERT_TRUE(Eventually([&] { return this->received.frames > 0; }));
  this->server.Stop(SIGKILL);
  EXPECT_TRUE(Eventually([&] { return this->received.failures > 0; }));
  // Time for a second report to show itself; without the pause the check for exactly one could run
  // too early to see it.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(this->received.failures, 1);
  stream.Close();

  EXPECT_TRUE(pulse::ProbeInputs(error).empty());
  EXPECT_EQ(error, "no server running");
  EXPECT_FALSE(this->Open(stream, device, error));
  EXPECT_EQ(error, "no server running");
}

}  // namespace
}  // namespace host::audio
