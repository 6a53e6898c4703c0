#include "tests/host_audio/pulse_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {
namespace {

using namespace std::chrono_literals;

// A monitor delivers only while its sink renders: the loop from a silent source keeps the
// null sink running in blocks of a few milliseconds.
constexpr const char* LoopbackLatencyMs = "5";

}  // namespace

PulseServer::PulseServer() : PrivateServer("quorv-pulse-") {
  socket_ = folder_ + "/native";
  setup_socket_ = folder_ + "/setup";
  std::filesystem::create_directories(folder_ + "/runtime");
  std::filesystem::create_directories(folder_ + "/config");
  std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);

  // The clients' socket is opened last, by Start, once the server is ready: a client that
  // finds the server must find its sink and default source there, delivering.
  std::ofstream config(folder_ + "/server.pa");
  config << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << setup_socket_
         << "\n"
         << "load-module module-null-sink sink_name=" << SinkName << " rate=48000\n"
         << "load-module module-null-source source_name=quiet rate=48000\n"
         << "load-module module-loopback source=quiet sink=" << SinkName
         << " latency_msec=" << LoopbackLatencyMs << "\n"
         << "set-default-sink " << SinkName << "\n"
         << "set-default-source " << SinkName << ".monitor\n";
  // A client must never start a server of its own, above all once this one is killed.
  std::ofstream client(folder_ + "/client.conf");
  client << "autospawn = no\n";

  SetEnv("PULSE_SERVER", "unix:" + socket_);
  SetEnv("PULSE_CLIENTCONFIG", folder_ + "/client.conf");
  SetEnv("PULSE_RUNTIME_PATH", folder_ + "/runtime");
  SetEnv("XDG_RUNTIME_DIR", folder_ + "/runtime");
  SetEnv("XDG_CONFIG_HOME", folder_ + "/config");
  SetEnv("HOME", folder_);
  // No PipeWire for the default to find first: none runs in the private folder.
  SetEnv("PIPEWIRE_RUNTIME_DIR", folder_ + "/runtime");
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("PULSE_SOURCE");
  unsetenv("PULSE_SINK");
}

std::string PulseServer::Missing() {
  return MissingPrograms({"pulseaudio", "pactl", "paplay"});
}

PulseServer::~PulseServer() {
  Stop(SIGTERM);
}

bool PulseServer::Start(std::string& error) {
  error = SocketPathProblem(socket_);
  if (!error.empty()) return false;
  std::string log = folder_ + "/server.log";
  // -n: no default script; no daemon, no pid file, no idle exit; as root it runs as an
  // ordinary per-user server (with a warning), not the system-wide one.
  pid_ = StartServer({{"pulseaudio", "-n", "-F", folder_ + "/server.pa", "--daemonize=no",
                       "--system=no", "--use-pid-file=no", "--exit-idle-time=-1", "--disallow-exit",
                       "--realtime=no", "--high-priority=no", "--log-target=stderr"},
                      log,
                      [this] { return SocketAnswers(setup_socket_); },
                      {}},
                     error);
  if (pid_ < 0) {
    unlink(setup_socket_.c_str());
    return false;
  }
  // A fresh null sink's monitor delivers nothing until the sink has been suspended once.
  std::string setup = "unix:" + setup_socket_;
  for (const char* suspended : {"1", "0"}) {
    if (Wait(Spawn({"pactl", "-s", setup, "suspend-sink", SinkName, suspended})) != 0) {
      error = "pactl suspend-sink failed:\n" + LogTail(log);
      return false;
    }
  }
  if (Wait(Spawn({"pactl", "-s", setup, "load-module", "module-native-protocol-unix",
                  "auth-anonymous=1", "socket=" + socket_})) != 0) {
    error = "pactl load-module module-native-protocol-unix failed:\n" + LogTail(log);
    return false;
  }
  return true;
}

void PulseServer::Stop(int signal_number) {
  if (pid_ <= 0) return;
  EndProcess(pid_, signal_number);
  pid_ = -1;
  // A killed server leaves its sockets behind; the next one binds afresh.
  unlink(socket_.c_str());
  unlink(setup_socket_.c_str());
}

int PulseServer::SuspendSink(bool suspended) const {
  return Wait(Spawn({"pactl", "suspend-sink", SinkName, suspended ? "1" : "0"}));
}

int PulseServer::RecordingStreams() const {
  // A client's streams, not the server's own loopback (whose client column is "-").
  int status = -1;
  std::string listing = PactlOutput("list short source-outputs | awk '$3 != \"-\"'", status);
  if (status != 0) return -1;
  return static_cast<int>(std::count(listing.begin(), listing.end(), '\n'));
}

void PulseServer::Pause() const {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PulseServer::Resume() const {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace host::audio::testing
