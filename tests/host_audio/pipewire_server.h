// A private PipeWire stack for the live tests: pipewire, wireplumber (with no device monitor)
// and pipewire-pulse under a D-Bus session bus of their own, every runtime, configuration and
// home folder in a temporary folder, a null sink as the default sink and its monitor as the
// default source. Clients speak to pipewire-pulse; nothing touches a user's own servers, and
// every process is stopped by its id. The same interface as PulseServer.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {

class PipeWireServer : public PrivateServer {
 public:
  static constexpr const char* SinkName = "tuner_sink";

  // "" when the servers' programs are installed, else what is missing, for a skip.
  static std::string Missing();

  PipeWireServer();   // makes the folder and points this process's environment at it
  ~PipeWireServer();  // stops the servers and the bus, removes the folder

  // Starts the bus (once) and the servers; waits until the default source is the sink's
  // monitor. False with the log's tail in `error`.
  bool Start(std::string& error);
  // Ends the servers by their ids (SIGTERM, or SIGKILL for a crash); the bus stays.
  void Stop(int signal_number);
  // SIGSTOP and SIGCONT of pipewire-pulse, the server the client talks to: a server that
  // hangs, and comes back. The graph goes on meanwhile: a pipewire-pulse stopped with the
  // daemon and the session manager sometimes quits once they are all continued.
  void Pause();
  void Resume();
  // SIGSTOP and SIGCONT of pipewire itself, the server a native client talks to.
  void PauseDaemon();
  void ResumeDaemon();

 private:
  std::string socket_;
  std::string daemon_socket_;  // pipewire's own
  std::string bus_;
  pid_t bus_pid_ = -1;
  std::vector<pid_t> pids_;  // pipewire, wireplumber, pipewire-pulse
};

}  // namespace host::audio::testing
