// The live input against a real sound server: a private PulseAudio with a null sink, a known
// file played into it, and the machine sampling it the way the DSP does, once every 290 ticks,
// paced by the same Pacer the terminal uses.
#include "host/audio/live/live_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "board/devices/sound_blaster_dsp.h"
#include "board/frontend.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "board/port_bus.h"
#include "board/spend.h"
#include "host/audio/live/capture_timeline.h"
#include "host/audio/live/live_pacing.h"
#include "host/pacing/pacer.h"
#include "tests/host_audio/pulse_server.h"
#include "tests/host_audio/reference_recorder.h"
#include "tests/host_audio/server_process.h"
#include "tests/host_audio/test_tone.h"

namespace host::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PulseServer;

constexpr board::Ticks SampleTicks = 290;  // the tuner's timer divisor: 4114.4 samples a second
constexpr double SampleRateHz = static_cast<double>(board::TimerClockHz) / SampleTicks;
constexpr int SilenceByte = 128;
constexpr double ToneLevel = 0.5;
constexpr int ToneSwing = 64;  // ToneLevel of the converter's 128
constexpr int LoudSwing = 13;  // a tenth of full scale: the tone has begun
constexpr double LoudLevel = 0.1;
constexpr auto ServerLatencyAllowance = 100ms;

pacing::Pacer TestPacer;

class LiveInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = PulseServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    PowerOn();
  }
  // The machine, with `card` fitted, paced by the pacer the terminal uses.
  void PowerOn(const board::wiring::SoundCardFitting& card = {}) {
    board::PowerOnMachine(card);
    board::FrontEnd front_end;
    front_end.pace = [](board::Ticks until) { TestPacer.Pace(until); };
    front_end.idle = [](board::Ticks until) { TestPacer.Idle(until); };
    board::InstallFrontEnd(front_end);
    TestPacer.Start(Clock::now(), board::Now(), pacing::WaitHooks{}, input.Pacing());
  }
  void TearDown() override {
    StopPlaying();
    input.Close();
    // The pacer outlives this test's input: it keeps no pointer to its time base.
    TestPacer.Start(Clock::now(), board::Now(), pacing::WaitHooks{}, nullptr);
  }
  void StopPlaying() {
    if (player <= 0) return;
    kill(player, SIGTERM);
    PulseServer::Wait(player);
    player = -1;
  }

  std::string Tone(int silence_ms, int tone_ms, double hz) {
    std::string path = server.Folder() + "/tone.wav";
    EXPECT_TRUE(testing::WriteTone(path, silence_ms, tone_ms, hz, ToneLevel));
    return path;
  }
  void Play(const std::string& path) {
    player = server.Spawn({"paplay", "--latency-msec=20", path});
    ASSERT_GT(player, 0);
  }

  // One conversion per sampling tick, as the DSP makes them; the wall time of each.
  struct Samples {
    std::vector<uint8_t> bytes;
    std::vector<Clock::time_point> wall;
  };
  Samples Sample(size_t count) {
    Samples s;
    for (size_t i = 0; i < count; ++i) {
      board::Spend(SampleTicks);
      s.bytes.push_back(Capture().SampleAt(board::Now()));
      s.wall.push_back(Clock::now());
    }
    return s;
  }
  // Samples until the tone has begun, at most `limit` samples; false if it never does.
  bool SampleUntilLoud(size_t limit, Clock::time_point* when = nullptr) {
    for (size_t i = 0; i < limit; ++i) {
      board::Spend(SampleTicks);
      if (std::abs(Capture().SampleAt(board::Now()) - SilenceByte) > LoudSwing) {
        if (when != nullptr) *when = Clock::now();
        return true;
      }
    }
    return false;
  }

  // Samples on until a live stream paces the machine again, at most `limit` of wall time.
  bool SampleUntilPacing(Clock::duration limit) {
    Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
      Sample(100);
      if (Pacing()) return true;
    }
    return false;
  }

  // The capture behind the input's jack, driven here as the DSP drives it.
  live::LiveCapture& Capture() { return input.Capture(); }
  // A live stream runs: the audio, not the wall clock, paces the real-time machine.
  bool Pacing() { return input.Pacing()->Paces(Clock::now()); }

  PulseServer server;
  pid_t player = -1;
  // This test's own input, on the system's default device until a test chooses one; let go
  // before the server is.
  live::LiveInput input{""};
};

// The magnitude of the frequency `hz` in `bytes` (Hann window), as a DFT at one frequency.
double Magnitude(const std::vector<uint8_t>& bytes, double hz) {
  double re = 0, im = 0;
  const double n = static_cast<double>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    double x = (bytes[i] - SilenceByte) * window;
    double phase = 2 * std::numbers::pi * hz * i / SampleRateHz;
    re += x * std::cos(phase);
    im -= x * std::sin(phase);
  }
  return std::hypot(re, im);
}

double PeakHz(const std::vector<uint8_t>& bytes, double from_hz, double to_hz) {
  constexpr double StepHz = 0.02;
  double best_hz = from_hz, best = -1;
  for (double hz = from_hz; hz <= to_hz; hz += StepHz) {
    double m = Magnitude(bytes, hz);
    if (m > best) best = m, best_hz = hz;
  }
  return best_hz;
}

TEST_F(LiveInputTest, HearsTheTonePlayedIntoTheServerAtItsPitch) {
  struct Case {
    double hz;
    const char* what;
  };
  // The low E and the high E of a guitar: the whole range the tuner listens to.
  const Case cases[] = {{82.41, "E6"}, {329.63, "E1"}};
  // A player starved on a loaded machine leaves a gap in the tone itself, which moves its
  // peak; a fault of the input's rate or mapping moves it on every try. Under the sanitizers,
  // beside the rest of the suite, the host can starve several tries in a row: a try takes
  // about three seconds, and eight of them stay well inside the test's time limit.
  constexpr int Tries = 8;
  constexpr double PitchToleranceHz = 0.1;
  // Both tones written before any try: a file written between two captures is host time the
  // machine would lag by.
  std::vector<std::string> tones;
  for (const Case& c : cases) {
    tones.push_back(server.Folder() + "/tone-" + c.what + ".wav");
    ASSERT_TRUE(testing::WriteTone(tones.back(), 0, 2500, c.hz, ToneLevel)) << c.what;
  }
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  for (int attempt = 1; attempt <= Tries; ++attempt) {
    // The last try's analysis took host time the machine lagged by: it is let off that
    // backlog here, before the try is counted, not in the try's first capture.
    Sample(100);
    live::PacingCounters before = Capture().Counters();
    // Both captures first: the analysis takes host time the machine would lag by.
    std::vector<Samples> captures;
    for (size_t i = 0; i < std::size(cases); ++i) {
      Play(tones[i]);
      ASSERT_TRUE(SampleUntilLoud(2 * static_cast<size_t>(SampleRateHz))) << cases[i].what;
      captures.push_back(Sample(4096));  // one second
      StopPlaying();
    }
    live::PacingCounters counters = Capture().Counters();
    EXPECT_EQ(counters.late_reads, before.late_reads)
        << "the pacing let the machine sample audio that had not arrived";
    EXPECT_EQ(counters.rate_hz, 48000u) << "the device's own rate";
    // A host that starves the machine lets it off the backlog (a re-anchor): that try heard
    // a jump, not the tone as played, and is tried again. A move on every try is a fault of
    // the pacing.
    bool clean_try = counters.reanchors == before.reanchors;
    if (!clean_try && attempt == Tries)
      ADD_FAILURE() << "the anchor moved on every try: " << counters.reanchors - before.reanchors
                    << " on the last";
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const std::vector<uint8_t>& bytes = captures[i].bytes;
      double heard_hz = PeakHz(bytes, c.hz * 0.9, c.hz * 1.1);
      if (std::abs(heard_hz - c.hz) > PitchToleranceHz) {
        clean_try = false;
        if (attempt == Tries) ADD_FAILURE() << c.what << " heard at " << heard_hz << " Hz";
      }
      auto [low, high] = std::minmax_element(bytes.begin(), bytes.end());
      EXPECT_NEAR(*high - SilenceByte, ToneSwing, 3) << c.what;
      EXPECT_NEAR(SilenceByte - *low, ToneSwing, 3) << c.what;
    }
    if (clean_try) break;
  }
}

TEST_F(LiveInputTest, AddsLittleLatencyToWhatTheServerAdds) {
  testing::ReferenceRecorder reference;
  std::string error;
  ASSERT_TRUE(reference.Start(LoudLevel, error)) << error;
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(1000);  // the stream settles into its pace
  Clock::time_point played = Clock::now();
  Play(Tone(300, 700, 440));
  Clock::time_point heard;
  ASSERT_TRUE(SampleUntilLoud(3 * static_cast<size_t>(SampleRateHz), &heard));
  reference.Stop();
  ASSERT_TRUE(reference.FirstLoud().has_value());
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double server_ms = ms(*reference.FirstLoud() - played) - 300;
  double extra_ms = ms(heard - *reference.FirstLoud());
  RecordProperty("server_latency_ms", std::to_string(server_ms));
  RecordProperty("live_input_extra_latency_ms", std::to_string(extra_ms));
  std::printf(
      "latency: play to server's monitor %.1f ms (paplay start-up included), "
      "live input adds %.1f ms\n",
      server_ms, extra_ms);
  EXPECT_LT(heard - *reference.FirstLoud(), ServerLatencyAllowance);
}

TEST_F(LiveInputTest, AServerKilledMidCaptureSilencesTheInputAndIsFoundAgainWhenBack) {
  Capture().Configure(PulseServer::MonitorDescription);
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Play(Tone(0, 5000, 110));
  ASSERT_TRUE(SampleUntilLoud(2 * static_cast<size_t>(SampleRateHz)));
  Sample(1000);
  server.Stop(SIGKILL);
  player = -1;                   // paplay dies with its server
  Samples after = Sample(2000);  // the capture goes on, on the wall clock; nothing hangs
  EXPECT_FALSE(Pacing());
  for (size_t i = after.bytes.size() / 2; i < after.bytes.size(); ++i)
    ASSERT_EQ(after.bytes[i], SilenceByte) << "sample " << i << " after the kill";
  EXPECT_NE(input.Problem(), "");

  EXPECT_FALSE(Capture().Restart(board::Now())) << "the next reset finds no card";
  EXPECT_NE(input.Problem(), "");

  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  EXPECT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(500);
  EXPECT_TRUE(Pacing());
  EXPECT_NE(input.Problem().find("then came back; audio was lost during 1 capture"),
            std::string::npos)
      << input.Problem();
}

// The main thread alone stands still (a long host computation) while the audio goes on.
void StarveTheMachine(live::LiveCapture&) {
  std::this_thread::sleep_for(400ms);
}

// The whole process, its audio threads with it, is stopped as `kill -STOP` stops it, by a
// child that sends SIGCONT 600 ms later.
void StopTheProcess(live::LiveCapture& capture) {
  pid_t parent = getpid();
  pid_t child = fork();
  if (child == 0) {
    const timespec before_stop{0, 10'000'000}, stopped{0, 600'000'000};
    nanosleep(&before_stop, nullptr);
    kill(parent, SIGSTOP);
    nanosleep(&stopped, nullptr);
    kill(parent, SIGCONT);
    _exit(0);
  }
  // Sampling goes on meanwhile, and is stopped wherever it is.
  for (int i = 0; i < 4000; ++i) {
    board::Spend(SampleTicks);
    capture.SampleAt(board::Now());
  }
  PulseServer::Wait(child);
}

TEST_F(LiveInputTest, AMachineThatWasStoppedIsLetOffTheBacklog) {
  struct Case {
    void (*pause)(live::LiveCapture& capture);
    bool backlog;  // whether the audio surely went on meanwhile
    const char* what;
  };
  // A stopped process finds what the server kept for it, if anything, in a burst.
  const Case cases[] = {{StarveTheMachine, true, "the machine starved"},
                        {StopTheProcess, false, "the process stopped"}};
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  for (const Case& c : cases) {
    live::PacingCounters before = Capture().Counters();
    Sample(1000);
    EXPECT_EQ(Capture().Counters().reanchors, before.reanchors) << c.what << ": in step before";
    c.pause(Capture());
    Sample(10);
    EXPECT_TRUE(Pacing()) << c.what << ": is no dead stream. " << input.Problem();
    // Ticks are unsigned, and a machine a little ahead of the audio has no backlog at all.
    EXPECT_LT(input.Pacing()->ReachedTicks(Clock::now()), board::Now() + pacing::LagLimitTicks)
        << c.what << ": no backlog to race";
    uint64_t reanchors = Capture().Counters().reanchors;
    if (c.backlog) {
      EXPECT_EQ(reanchors, before.reanchors + 1) << c.what;
    }
    Sample(1000);
    EXPECT_EQ(Capture().Counters().reanchors, reanchors) << c.what << ": and then in step again";
    EXPECT_EQ(Capture().Counters().late_reads, before.late_reads) << c.what;
    std::printf("%s: %llu re-anchor(s)\n", c.what,
                static_cast<unsigned long long>(reanchors - before.reanchors));
  }
}

TEST_F(LiveInputTest, ADeviceChosenByNameIsTheOneThatIsOpened) {
  std::string error;
  std::vector<live::InputDevice> inputs = live::ListInputs(error);
  EXPECT_EQ(error.find("pulse"), std::string::npos) << "the server answered: " << error;
  auto listed = [&](const std::string& name) {
    for (const live::InputDevice& d : inputs)
      if (d.name == name) return &d;
    return static_cast<const live::InputDevice*>(nullptr);
  };
  const live::InputDevice* monitor =
      listed(std::string("pulse: ") + PulseServer::MonitorDescription);
  const live::InputDevice* quiet =
      listed(std::string("pulse: ") + PulseServer::QuietSourceDescription);
  ASSERT_NE(monitor, nullptr);
  ASSERT_NE(quiet, nullptr);
  EXPECT_TRUE(monitor->is_default);
  EXPECT_FALSE(quiet->is_default);
  int defaults = 0;
  for (const live::InputDevice& d : inputs) defaults += d.is_default ? 1 : 0;
  EXPECT_EQ(defaults, 1);

  Play(Tone(0, 4000, 220));
  struct Case {
    const char* name;
    bool hears_tone;
  };
  const Case cases[] = {{"Null Input", false}, {"monitor of null", true}};
  for (const Case& c : cases) {
    input.Close();
    Capture().Configure(c.name);
    ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
    EXPECT_EQ(SampleUntilLoud(static_cast<size_t>(SampleRateHz)), c.hears_tone) << c.name;
  }
}

TEST_F(LiveInputTest, ASourceSuspendedWhenOpenedIsACardThatHearsNothingUntilItResumes) {
  // By name: the system's default would go on to ALSA, and to whatever card this machine has.
  Capture().Configure(PulseServer::MonitorDescription);
  ASSERT_EQ(server.SuspendSink(true), 0);
  // A device may deliver in blocks seconds apart: opening it is a card.
  EXPECT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  // No stall: the machine is not held for the first audio, it goes on by the wall clock.
  Clock::time_point start = Clock::now();
  Samples quiet = Sample(static_cast<size_t>(SampleRateHz));
  EXPECT_LT(Clock::now() - start, live::FirstArrivalLimit - 500ms) << "held for audio";
  EXPECT_FALSE(Pacing());
  for (uint8_t byte : quiet.bytes) ASSERT_EQ(byte, SilenceByte);
  EXPECT_NE(input.Problem().find("suspended"), std::string::npos) << input.Problem();
  EXPECT_NE(Capture().Status().find("(suspended)"), std::string::npos) << Capture().Status();
  ASSERT_EQ(server.SuspendSink(false), 0);
  EXPECT_TRUE(SampleUntilPacing(3s)) << "taken up again without a reset. " << input.Problem();
  EXPECT_EQ(input.Problem(), "") << "no audio was lost";
  Play(Tone(0, 3000, 110));
  EXPECT_TRUE(SampleUntilLoud(2 * static_cast<size_t>(SampleRateHz)));
}

// A child of the test stops the server for `stall` and lets it go on, while the test goes
// on sampling (and may be held meanwhile).
pid_t StallServerSoon(const PulseServer& server, std::chrono::milliseconds stall) {
  pid_t child = fork();
  if (child == 0) {
    const timespec before{0, 300'000'000};
    nanosleep(&before, nullptr);
    server.Pause();
    timespec stalled{stall.count() / 1000, (stall.count() % 1000) * 1'000'000};
    nanosleep(&stalled, nullptr);
    server.Resume();
    _exit(0);
  }
  return child;
}

TEST_F(LiveInputTest, ACaptureWhoseAudioIsLostHangsTheCardUntilItsNextReset) {
  constexpr uint16_t Base = 0x220;
  // A DSP answers within microseconds: a status wait this long has a card that hangs.
  constexpr int HungReads = 4096;
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = true;
  fitting.base_port = Base;
  fitting.input = input.Jack();
  PowerOn(fitting);
  Capture().Configure(PulseServer::MonitorDescription);
  auto reset = [&] {
    board::PortOut(Base + board::dsp::ResetOffset, 1);
    board::PortOut(Base + board::dsp::ResetOffset, 0);
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i)
      answered = board::PortIn(Base + board::dsp::ReadDataOffset) == board::dsp::ResetAnswer;
    return answered;
  };
  ASSERT_TRUE(reset()) << input.Problem();
  Play(Tone(0, 30000, 110));
  // One direct-mode conversion per sampling tick, as the timer handler reads them; the
  // program tests for a key between two of them while it waits for a pluck. -1: the card
  // hangs.
  auto wait_status = [&](uint16_t port, bool ready) {
    for (int i = 0; i < HungReads; ++i)
      if (((board::PortIn(Base + port) & board::dsp::StatusBit) != 0) == ready) return true;
    return false;
  };
  auto read_sample = [&](bool test_keys) {
    board::Spend(SampleTicks);
    if (!wait_status(board::dsp::WriteOffset, false)) return -1;
    board::PortOut(Base + board::dsp::WriteOffset, board::dsp::DirectInputCommand);
    if (!wait_status(board::dsp::ReadStatusOffset, true)) return -1;
    if (test_keys) board::keyboard::CountKeyTest();
    return static_cast<int>(board::PortIn(Base + board::dsp::ReadDataOffset));
  };
  for (int i = 0; i < 4000; ++i) read_sample(false);  // past the stream's warm-up
  // The server's own sink renders the time it was stopped as silence once it goes on: a
  // capture that heard it is no capture of the string. A stall too short to tell from a
  // loaded machine's delays is held through by the pacer, as the audio is.
  struct Case {
    std::chrono::milliseconds stall;
    bool polling;  // the program tests for keys: the pluck prompt, not a capture
    bool hangs;
    double min_flat_ms, max_flat_ms;  // of the bytes read while the card answered
    const char* what;
  };
  const Case cases[] = {
      {150ms, false, false, 0, 150 + 50, "a short stall, held by the pacer"},
      {500ms, false, true, 0, 1e9, "a half-second stall in a capture"},
      {1000ms, false, true, 0, 1e9, "a one-second stall in a capture"},
      {1000ms, true, false, 500, 1e9, "a one-second stall at the pluck prompt: silence, keys seen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SampleUntilPacing(5s)) << input.Problem();
    read_sample(true);  // the capture begins here
    pid_t child = StallServerSoon(server, c.stall);
    size_t flat = 0, longest_flat = 0;
    int last = -1;
    bool hung = false;
    for (int i = 0; i < 3 * 4096 && !hung; ++i) {
      int byte = read_sample(c.polling);
      hung = byte < 0;
      flat = byte == last ? flat + 1 : 1;
      longest_flat = std::max(longest_flat, flat);
      last = byte;
    }
    PulseServer::Wait(child);
    EXPECT_EQ(hung, c.hangs) << input.Problem();
    double flat_ms = longest_flat * 1000.0 / SampleRateHz;
    EXPECT_GE(flat_ms, c.min_flat_ms) << "the longest run of one byte";
    EXPECT_LE(flat_ms, c.max_flat_ms) << "the longest run of one byte";
    if (c.polling) {
      bool later_hung = false;
      for (int i = 0; i < 8192 && !later_hung; ++i) later_hung = read_sample(false) < 0;
      EXPECT_FALSE(later_hung) << "a capture after the loss at the prompt lost nothing";
    }
    if (!hung) continue;
    EXPECT_NE(Capture().Status().find(": audio lost, pluck again"), std::string::npos)
        << Capture().Status();
    ASSERT_TRUE(reset()) << "the next reset has a card. " << input.Problem();
    EXPECT_TRUE(SampleUntilLoud(static_cast<size_t>(SampleRateHz)));
    EXPECT_GE(read_sample(false), 0) << "it answers again";
  }
}

TEST_F(LiveInputTest, AudioThatStopsOutsideACaptureHoldsTheMachineOnlyAMoment) {
  // Half a second of machine time with a stream whose server stops as it begins: the pluck
  // prompt's pause (no conversion, no key test) and its wait for a pluck (a conversion and a
  // key test by turns). The wall clock takes over from where the audio left the machine, so
  // the half second takes about half a second of wall time; the audio paces again once the
  // server goes on.
  struct Case {
    bool polling;
    const char* what;
  };
  const Case cases[] = {{false, "the prompt's pause"}, {true, "the wait for a pluck"}};
  constexpr auto Span = 500ms;
  constexpr auto Allowance = 150ms;  // the scheduler's, on a loaded machine
  Capture().Configure(PulseServer::MonitorDescription);
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SampleUntilPacing(5s)) << input.Problem();
    server.Pause();
    Clock::time_point began = Clock::now();
    for (auto spent = 0ms; spent < Span; spent += 1ms) {
      board::Spend(board::TicksFromMs(1));
      if (!c.polling) continue;
      Capture().SampleAt(board::Now());
      board::keyboard::CountKeyTest();
    }
    Clock::duration took = Clock::now() - began;
    server.Resume();
    EXPECT_LT(took, Span + Allowance)
        << std::chrono::duration<double, std::milli>(took).count() << " ms";
    EXPECT_TRUE(Capture().Status().find("Monitor") != std::string::npos) << Capture().Status();
  }
  EXPECT_TRUE(SampleUntilPacing(5s)) << "paced by the audio again: " << input.Problem();
}

// A key a person presses at a given wall time, as a terminal's front end takes it in: on
// one of the pacer's turns, or between two of the program's conversions.
Clock::time_point PressAt{};
std::optional<Clock::time_point> Pressed;

void PressWhenDue() {
  if (!Pressed && Clock::now() >= PressAt) {
    board::keyboard::Push({'q', 0x10});
    Pressed = Clock::now();
  }
}

TEST_F(LiveInputTest, AKeyAtThePluckPromptIsAnsweredWhateverTheAudioDoes) {
  struct Case {
    bool hung;  // else the source is suspended when the stream opens
    std::chrono::milliseconds press_after;
    const char* what;
  };
  const Case cases[] = {{false, 100ms, "a suspended source, at once"},
                        {false, 1000ms, "a suspended source, a second on"},
                        {true, 100ms, "a hung server, at once"},
                        {true, 1000ms, "a hung server, a second on"}};
  // The front end's promise: a key is answered within 50 ms.
  constexpr auto KeyAnswerLimit = 50ms;
  Capture().Configure(PulseServer::MonitorDescription);
  pacing::WaitHooks hooks;
  hooks.attend = [](Clock::time_point, bool until_key) {
    PressWhenDue();
    return until_key && board::keyboard::Available();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input.Close();
    board::keyboard::Flush();
    ASSERT_EQ(server.SuspendSink(!c.hung), 0);
    TestPacer.Start(Clock::now(), board::Now(), hooks, input.Pacing());
    ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
    if (c.hung) server.Pause();
    PressAt = Clock::now() + c.press_after;
    Pressed.reset();
    // The tuner's wait for a pluck: a conversion, a test for a key, until a key waits.
    Clock::time_point give_up = Clock::now() + 5s;
    while (Clock::now() < give_up) {
      board::Spend(SampleTicks);
      Capture().SampleAt(board::Now());
      board::keyboard::CountKeyTest();
      PressWhenDue();
      if (board::keyboard::Available()) break;
    }
    Clock::time_point answered = Clock::now();
    if (c.hung) server.Resume();
    ASSERT_TRUE(Pressed.has_value());
    EXPECT_LT(answered - *Pressed, KeyAnswerLimit)
        << std::chrono::duration<double, std::milli>(answered - *Pressed).count() << " ms";
    board::keyboard::Flush();
  }
  ASSERT_EQ(server.SuspendSink(false), 0);
}

// What the process holds: its threads and its open descriptors.
int CountEntries(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return count;
}

TEST_F(LiveInputTest, AHungServerHoldsNeitherTheSamplingNorAReset) {
  Capture().Configure(PulseServer::MonitorDescription);
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(2000);
  server.Pause();
  Clock::time_point stopped = Clock::now();
  Sample(4000);  // the capture goes on, on the wall clock
  EXPECT_FALSE(Pacing());
  std::printf("a hung server noticed and left behind within %.0f ms of sampling\n",
              std::chrono::duration<double, std::milli>(Clock::now() - stopped).count());

  Clock::time_point reset = Clock::now();
  EXPECT_FALSE(Capture().Restart(board::Now())) << "a reset finds no card while the server hangs";
  EXPECT_LT(Clock::now() - reset, 1s) << "the reset waits under half a second";
  // The stream let go before is closing on the hung server, or the server is being asked.
  std::string problem = input.Problem();
  EXPECT_TRUE(problem.find("did not let go of the last stream within 0.4 s") != std::string::npos ||
              problem.find("did not answer within") != std::string::npos)
      << problem;

  server.Resume();
  Clock::time_point continued = Clock::now();
  EXPECT_TRUE(SampleUntilPacing(5s)) << "heard again without a reset. " << input.Problem();
  std::printf("a server that went on heard again after %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - continued).count());
}

TEST_F(LiveInputTest, AServerThatStalledIsAskedAgainNotPassedOverForTheNextApi) {
  // ALSA's default leads through the pulse plugin into the very server that stalled.
  std::string alsa_config = server.Folder() + "/asound.conf";
  {
    std::ofstream out(alsa_config);
    out << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  }
  std::string system_config = "/usr/share/alsa/alsa.conf";
  setenv("ALSA_CONFIG_PATH", (system_config + ":" + alsa_config).c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv("ALSA_CONFIG_PATH"); }
  } unset;
  std::string error;
  bool alsa_default = false;
  for (const live::InputDevice& d : live::ListInputs(error))
    alsa_default |= d.name == "alsa: default";
  if (!alsa_default) GTEST_SKIP() << "ALSA's pulse plugin is not installed (libasound2-plugins)";
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(3 * static_cast<size_t>(SampleRateHz));  // past the stream's warm-up
  ASSERT_EQ(Capture().Status().rfind("pulse: ", 0), 0u) << Capture().Status();
  // A stall the probe sees out (its second runs out while the server hangs, and the next API
  // finds the server back), and one that outlasts a whole retry.
  struct Case {
    std::chrono::milliseconds stall;
  };
  for (Case c : {Case{1500ms}, Case{2500ms}}) {
    SCOPED_TRACE(std::to_string(c.stall.count()) + " ms stall");
    server.Pause();
    Clock::time_point end = Clock::now() + c.stall;
    while (Clock::now() < end) Sample(100);
    server.Resume();
    ASSERT_TRUE(SampleUntilPacing(5s)) << input.Problem();
    EXPECT_EQ(Capture().Status().rfind("pulse: ", 0), 0u) << Capture().Status();
    Sample(2000);
    int status = -1;
    std::string listing = server.PactlOutput("list source-outputs", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(listing.find("ALSA plug-in"), std::string::npos) << "ALSA's pulse plugin records";
  }
}

// The reset's opening runs while the pacer holds the machine, its front end attended all the
// while; the reset's answer then finds the outcome without waiting.
int AttendTurns = 0;

TEST_F(LiveInputTest, AResetOpensItsDeviceWhileThePacerHoldsTheMachineNotInsideTheReset) {
  struct Case {
    const char* what;
    bool hung;
  };
  for (const Case& c : {Case{"a server that answers", false}, Case{"a hung server", true}}) {
    SCOPED_TRACE(c.what);
    pacing::WaitHooks hooks;
    hooks.attend = [](Clock::time_point, bool) {
      ++AttendTurns;
      return false;
    };
    TestPacer.Start(Clock::now(), board::Now(), hooks, input.Pacing());
    AttendTurns = 0;
    if (c.hung) server.Pause();

    Clock::time_point asked = Clock::now();
    EXPECT_TRUE(Capture().Prepare()) << "an opening is under way";
    EXPECT_LT(Clock::now() - asked, 200ms) << "the reset only asks";
    board::RequestService();
    board::Spend(board::PortAccessTicks);  // the pacer holds the machine here
    Clock::time_point answered = Clock::now();
    bool found = Capture().Restart(board::Now());
    EXPECT_LT(Clock::now() - answered, 200ms) << "the answer waits for nothing";
    if (c.hung) {
      server.Resume();
      EXPECT_FALSE(found) << "no card for this reset";
      EXPECT_GE(answered - asked, 390ms) << "held until the opening is given up";
      EXPECT_LT(answered - asked, 600ms) << "the bound of a key at the pluck prompt";
      EXPECT_GE(AttendTurns, 5) << "the front end is attended while the machine is held";
      EXPECT_NE(input.Problem().find("did not answer within 0.4 s"), std::string::npos)
          << input.Problem();
    } else {
      EXPECT_TRUE(found) << input.Problem();
    }
    input.Close();
  }
}

TEST_F(LiveInputTest, AServerKilledAndStartedAgainIsHeardWithoutAReset) {
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(2000);
  server.Stop(SIGKILL);
  Sample(2000);
  EXPECT_FALSE(Pacing());
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  Clock::time_point back = Clock::now();
  EXPECT_TRUE(SampleUntilPacing(5s)) << input.Problem();
  std::printf("a restarted server heard again after %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - back).count());
  Play(Tone(0, 3000, 110));
  EXPECT_TRUE(SampleUntilLoud(2 * static_cast<size_t>(SampleRateHz)));
}

// The names of the process's threads, for a failure to show what is still held.
std::string ThreadNames() {
  std::string names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names += (names.empty() ? "" : ", ") + name;
    }
    closedir(dir);
  }
  return names;
}

TEST_F(LiveInputTest, StallsAndMovesLeaveOneStreamsWorthBehind) {
  Capture().Configure(PulseServer::MonitorDescription);
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(2000);
  int threads = CountEntries("/proc/self/task");
  int files = CountEntries("/proc/self/fd");
  constexpr int Stalls = 10;
  for (int i = 0; i < Stalls; ++i) {
    server.Pause();
    Sample(3000);  // 0.7 s: the stream is found dead and set aside
    server.Resume();
    ASSERT_TRUE(SampleUntilPacing(5s)) << "stall " << i << ": " << input.Problem();
  }
  // Moved to another source and back, as a mixer moves it.
  for (const char* source : {"quiet", "tuner_sink.monitor"}) {
    std::string pactl = "'" + testing::ServerProgram("pactl") + "'";
    std::string command = pactl + " move-source-output $(" + pactl +
                          " list short source-outputs | awk '$3 != \"-\" {print $1}' | head -n1) " +
                          std::string(source);
    ASSERT_EQ(PulseServer::Wait(server.Spawn({"sh", "-c", command})), 0) << source;
    Sample(2000);
    EXPECT_TRUE(SampleUntilPacing(3s)) << "moved to " << source << ": " << input.Problem();
  }
  // Streams set aside let go meanwhile: within a second or so, longer on a loaded machine.
  Sample(4000);
  Clock::time_point let_go_limit = Clock::now() + 10s;
  while (Clock::now() < let_go_limit &&
         (CountEntries("/proc/self/task") > threads || CountEntries("/proc/self/fd") > files))
    Sample(400);
  EXPECT_LE(CountEntries("/proc/self/task"), threads) << "threads: " << ThreadNames();
  EXPECT_LE(CountEntries("/proc/self/fd"), files) << "open files";
  EXPECT_EQ(server.RecordingStreams(), 1);
  std::printf("after %d stalls and two moves: %d threads, %d open files (%d and %d before)\n",
              Stalls, CountEntries("/proc/self/task"), CountEntries("/proc/self/fd"), threads,
              files);
}

TEST_F(LiveInputTest, AnOpeningUnderWayWhenTheInputClosesOpensNothingThatStays) {
  Capture().Configure(PulseServer::MonitorDescription);
  // The libraries' own descriptors, kept from their first use on, are counted in.
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(1000);
  input.Close();
  int threads = CountEntries("/proc/self/task");
  int files = CountEntries("/proc/self/fd");
  // The server hangs while a reset's opening asks it; the input is closed meanwhile, and the
  // server answers the opening only after that.
  server.Pause();
  EXPECT_TRUE(Capture().Prepare()) << "an opening is under way";
  input.Close();
  server.Resume();
  Clock::time_point limit = Clock::now() + 10s;
  int streams = -1;
  while (Clock::now() < limit &&
         ((streams = server.RecordingStreams()) != 0 || CountEntries("/proc/self/task") > threads))
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(streams, 0) << "the server lists no recording stream of the tuner";
  input.Close();  // forgets the jobs that are done
  EXPECT_LE(CountEntries("/proc/self/task"), threads) << "threads: " << ThreadNames();
  EXPECT_LE(CountEntries("/proc/self/fd"), files) << "open files";
  // The next reset is answered by an opening of its own.
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  EXPECT_EQ(server.RecordingStreams(), 1);
}

TEST_F(LiveInputTest, ACardThatStopsConvertingLetsItsDeviceGo) {
  ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
  Sample(2000);
  EXPECT_EQ(server.RecordingStreams(), 1);
  // The program waits at a menu: no conversion, the pacing idles on.
  Clock::time_point end = Clock::now() + 5s;
  while (Clock::now() < end && Pacing()) TestPacer.Idle(board::Now() + board::TicksFromMs(500));
  EXPECT_FALSE(Pacing()) << "closed after its idle time";
  EXPECT_EQ(input.Problem(), "") << "letting go is no problem";
  Clock::time_point let_go = Clock::now();
  int streams = -1;
  while (Clock::now() < let_go + 3s && (streams = server.RecordingStreams()) != 0) Sample(100);
  EXPECT_EQ(streams, 0) << "the server lists no recording stream of the tuner";
  ASSERT_TRUE(Capture().Restart(board::Now()))
      << "the next reset opens it again. " << input.Problem();
  Play(Tone(0, 3000, 110));
  EXPECT_TRUE(SampleUntilLoud(2 * static_cast<size_t>(SampleRateHz)));
}

// What nobody takes up is let go with the card's idle time, and nothing is opened before the
// card's first reset: the server lists no recording stream of the tuner's once the card has
// been idle for its 3 s, wherever the worker's stream came from.
TEST_F(LiveInputTest, WhatNobodyTakesUpIsLetGoWithTheCardsIdleTime) {
  struct Case {
    const char* what;
    bool reset_first;      // a session ran before the card went idle
    bool retry_under_way;  // its stream died, and a retry began as the conversions ended
  };
  for (const Case& c : {Case{"no reset yet: the splash", false, false},
                        Case{"a retry's opening as the session ends", true, true}}) {
    SCOPED_TRACE(c.what);
    if (c.reset_first) {
      ASSERT_TRUE(Capture().Restart(board::Now())) << input.Problem();
      Sample(2000);
    }
    if (c.retry_under_way) {
      server.Stop(SIGKILL);
      SampleUntilPacing(0s);
      Sample(1000);  // the stream is found dead
      ASSERT_FALSE(Pacing());
      std::string error;
      ASSERT_TRUE(server.Start(error)) << error;
      // Sampled until a retry's stream is there: conversions end before it delivers, and
      // so before it is taken up.
      Clock::time_point back = Clock::now();
      while (Clock::now() < back + 3s && server.RecordingStreams() == 0) Sample(10);
      ASSERT_EQ(server.RecordingStreams(), 1) << "a retry opened a stream";
      std::printf("the retry's stream taken up before the conversions ended: %s\n",
                  Pacing() ? "yes" : "no");
    }
    // The program waits at a menu (or the splash): no conversion, the pacing idles on.
    Clock::time_point idle_from = Clock::now();
    int streams = -1;
    bool opened_before_a_reset = false;
    while (Clock::now() < idle_from + 4500ms) {
      TestPacer.Idle(board::Now() + board::TicksFromMs(55));
      streams = server.RecordingStreams();
      opened_before_a_reset |= !c.reset_first && streams > 0;
      if (Clock::now() > idle_from + 3s + 500ms && streams == 0) break;
    }
    EXPECT_FALSE(opened_before_a_reset);
    EXPECT_EQ(streams, 0) << "the server lists no recording stream of the tuner";
    input.Close();
  }
}

TEST_F(LiveInputTest, ProbingWithoutAServerPrintsNothing) {
  server.Stop(SIGTERM);
  std::string captured = server.Folder() + "/stderr.txt";
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDERR_FILENO);
  close(file);
  std::string error;
  std::vector<live::InputDevice> inputs = live::ListInputs(error);
  bool opened = Capture().Restart(board::Now());
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);

  for (const live::InputDevice& d : inputs) EXPECT_NE(d.name.rfind("pulse: ", 0), 0u) << d.name;
  if (!opened) {
    EXPECT_NE(input.Problem(), "");
  }
  std::ifstream in(captured);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "") << "the sound libraries wrote to standard error";
}

}  // namespace
}  // namespace host::audio
