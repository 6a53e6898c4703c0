// A JACK client for the tests: `jack_tone check [PORT]` ends 0 once the server
// (JACK_DEFAULT_SERVER) takes a client (and has PORT); `jack_tone play HZ SECONDS` plays a sine on
// an output port for that long and keeps it connected to every other client's input port but the
// server's own playback, so the tuner, whatever its port is called, hears the tone over the silent
// capture of the dummy driver; `jack_tone source SECONDS HZ...` is a client "quorv_src" with one
// output port per pitch (0 for silence), out_1, out_2, ..., that connects nothing: a multi-channel
// source for the tuner to choose from; `jack_tone ports` prints the name of every port the server
// has, one a line. Never starts a server.
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>

namespace {

constexpr float ToneLevel = 0.5f;
constexpr auto ConnectInterval = std::chrono::milliseconds(100);
constexpr int UsageExitCode = 2;

constexpr size_t MaxOutputs = 8;

struct Output {
  jack_port_t* port = nullptr;
  double phase_step = 0;
  double phase = 0;
};
Output Outputs[MaxOutputs];
size_t OutputCount = 0;

int Process(jack_nframes_t frames, void*) {
  for (size_t o = 0; o < OutputCount; ++o) {
    Output& output = Outputs[o];
    auto* out = static_cast<float*>(jack_port_get_buffer(output.port, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
      out[i] =
          output.phase_step == 0 ? 0.0f : ToneLevel * static_cast<float>(std::sin(output.phase));
      output.phase = std::fmod(output.phase + output.phase_step, 2 * std::numbers::pi);
    }
  }
  return 0;
}

bool AddOutput(jack_client_t* client, const char* name, double hz) {
  if (OutputCount == MaxOutputs) return false;
  Output& output = Outputs[OutputCount];
  output.port = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  output.phase_step = 2 * std::numbers::pi * hz / jack_get_sample_rate(client);
  ++OutputCount;
  return output.port != nullptr;
}

std::chrono::steady_clock::time_point EndAfter(const char* seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::milliseconds(static_cast<long>(std::atof(seconds) * 1000));
}

void ConnectToListeners(jack_client_t* client) {
  const char** inputs = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  if (inputs == nullptr) return;
  for (size_t i = 0; inputs[i] != nullptr; ++i) {
    if (std::strncmp(inputs[i], "system:", 7) == 0) continue;
    if (!jack_port_connected_to(Outputs[0].port, inputs[i]))
      jack_connect(client, jack_port_name(Outputs[0].port), inputs[i]);
  }
  jack_free(inputs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageExitCode;
  std::string mode = argv[1];
  bool source = mode == "source";
  bool ports = mode == "ports";
  if (ports            ? argc != 2
      : source         ? argc < 4
      : mode == "play" ? argc != 4
                       : mode != "check" || argc > 3)
    return UsageExitCode;
  jack_status_t status{};
  jack_client_t* client =
      jack_client_open(source ? "quorv_src" : "quorv_tone", JackNoStartServer, &status);
  if (client == nullptr) return 1;
  if (ports) {
    const char** names = jack_get_ports(client, nullptr, nullptr, 0);
    for (size_t i = 0; names != nullptr && names[i] != nullptr; ++i) std::printf("%s\n", names[i]);
    if (names != nullptr) jack_free(names);
    jack_client_close(client);
    return 0;
  }
  if (mode == "check") {
    bool there = argc < 3 || jack_port_by_name(client, argv[2]) != nullptr;
    jack_client_close(client);
    return there ? 0 : 1;
  }
  bool added = true;
  if (source) {
    for (int i = 3; i < argc; ++i)
      added =
          added && AddOutput(client, ("out_" + std::to_string(i - 2)).c_str(), std::atof(argv[i]));
  } else {
    added = AddOutput(client, "out", std::atof(argv[2]));
  }
  auto end = EndAfter(argv[source ? 2 : 3]);
  if (!added || jack_set_process_callback(client, Process, nullptr) != 0 ||
      jack_activate(client) != 0)
    return 1;
  while (std::chrono::steady_clock::now() < end) {
    if (!source) ConnectToListeners(client);
    std::this_thread::sleep_for(ConnectInterval);
  }
  jack_client_close(client);
  return 0;
}
