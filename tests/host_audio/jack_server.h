// A private JACK server for the live tests: jackd1's dummy driver (no hardware) under a name of
// its own, with a home and runtime folder of its own in the temporary folder (TMPDIR), so that
// nothing touches a user's server; started and stopped by its process id. A source client in
// the test's own process plays one steady level on each of its output ports.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {

class JackServer : public PrivateServer {
 public:
  static constexpr uint32_t RateHz = 48000;
  static constexpr const char* SourceName = "quorv_src";

  // "" when jackd is installed, else what is missing, for a skip.
  static std::string Missing();

  // Makes the folder and points this process's environment at the server's name, and its PATH
  // at the jackd found, which libjack asks where the server lives.
  JackServer(uint32_t period_frames, uint32_t capture_ports);
  ~JackServer();  // ends the source and the server, removes the folder, restores the PATH

  // Starts jackd and waits until it takes a client; false with the reason.
  bool Start(std::string& error);
  void Stop(int signal_number);

  // The source client SourceName, port out_N playing levels[N-1] in every frame.
  bool StartSource(const std::vector<float>& levels, std::string& error);
  // Connects the source's port `port` (from 1) to `input` as another client would.
  bool ConnectSource(uint32_t port, const std::string& input);
  // Whether the source's port `port` (from 1) feeds `input`.
  bool Feeds(uint32_t port, const std::string& input) const;
  // The full names of the input ports of the client whose name starts with `prefix`.
  std::vector<std::string> InputPorts(const std::string& prefix) const;

 private:
  std::string old_path_;
  bool had_path_ = false;
  pid_t pid_ = -1;
  uint32_t period_frames_;
  uint32_t capture_ports_;
  jack_client_t* source_ = nullptr;
  std::vector<jack_port_t*> ports_;
  std::vector<float> levels_;
  static int Play(jack_nframes_t frames, void* self);
};

}  // namespace host::audio::testing
