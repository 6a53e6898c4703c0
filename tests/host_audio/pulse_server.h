// A private PulseAudio server for the live tests: no hardware, a null sink that renders in
// small blocks (a silent null source looped into it), its monitor as the default source, and a
// socket, runtime and home of its own in a temporary folder, so that nothing touches a user's
// server. Started and stopped by its process id; works as root and as a normal user.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {

class PulseServer : public PrivateServer {
 public:
  static constexpr const char* SinkName = "tuner_sink";
  static constexpr const char* MonitorDescription = "Monitor of Null Output";
  static constexpr const char* QuietSourceDescription = "Null Input";

  // "" when the server's programs are installed, else what is missing, for a skip.
  static std::string Missing();

  PulseServer();   // makes the folder and points this process's environment at it
  ~PulseServer();  // stops the server, removes the folder

  // Starts the server and waits until it answers; false with the log's tail in `error`.
  bool Start(std::string& error);
  // Ends it by its process id: SIGTERM, or SIGKILL for a crash; waits until it is gone.
  void Stop(int signal_number);
  // Suspends the sink, or lets it go on (as `pactl suspend-sink`); pactl's exit status.
  int SuspendSink(bool suspended) const;
  // The recording streams of clients the server lists (`pactl list short source-outputs`,
  // its own loopback left out), or -1.
  int RecordingStreams() const;
  // SIGSTOP and SIGCONT of the server: a server that hangs, and comes back.
  void Pause() const;
  void Resume() const;

 private:
  std::string socket_;        // the clients'
  std::string setup_socket_;  // the harness's own, while the server is made ready
  pid_t pid_ = -1;
};

}  // namespace host::audio::testing
