// A JACK client for the tests: `jack_tone check` ends 0 once the server (JACK_DEFAULT_SERVER)
// takes a client; `jack_tone play HZ SECONDS` plays a sine on an output port for that long and
// keeps it connected to every other client's input port but the server's own playback, so the
// tuner, whatever its port is called, hears the tone over the silent capture of the dummy
// driver. Never starts a server.
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>

namespace {

constexpr float ToneLevel = 0.5f;
constexpr auto ConnectInterval = std::chrono::milliseconds(100);
constexpr int UsageExitCode = 2;

jack_port_t* Output = nullptr;
double PhaseStep = 0;
double Phase = 0;

int Process(jack_nframes_t frames, void*) {
  auto* out = static_cast<float*>(jack_port_get_buffer(Output, frames));
  for (jack_nframes_t i = 0; i < frames; ++i) {
    out[i] = ToneLevel * static_cast<float>(std::sin(Phase));
    Phase = std::fmod(Phase + PhaseStep, 2 * std::numbers::pi);
  }
  return 0;
}

void ConnectToListeners(jack_client_t* client) {
  const char** inputs = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  if (inputs == nullptr) return;
  for (size_t i = 0; inputs[i] != nullptr; ++i) {
    if (std::strncmp(inputs[i], "system:", 7) == 0) continue;
    if (!jack_port_connected_to(Output, inputs[i]))
      jack_connect(client, jack_port_name(Output), inputs[i]);
  }
  jack_free(inputs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageExitCode;
  std::string mode = argv[1];
  jack_status_t status{};
  jack_client_t* client = jack_client_open("quorv_tone", JackNoStartServer, &status);
  if (client == nullptr) return 1;
  if (mode == "check") {
    jack_client_close(client);
    return 0;
  }
  if (mode != "play" || argc != 4) return UsageExitCode;
  PhaseStep = 2 * std::numbers::pi * std::atof(argv[2]) / jack_get_sample_rate(client);
  auto end = std::chrono::steady_clock::now() +
             std::chrono::milliseconds(static_cast<long>(std::atof(argv[3]) * 1000));
  Output = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  if (Output == nullptr || jack_set_process_callback(client, Process, nullptr) != 0 ||
      jack_activate(client) != 0)
    return 1;
  while (std::chrono::steady_clock::now() < end) {
    ConnectToListeners(client);
    std::this_thread::sleep_for(ConnectInterval);
  }
  jack_client_close(client);
  return 0;
}
