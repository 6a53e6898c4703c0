/*
 * Builds a throwaway PipeWire stack: the constructor writes its configuration and sets this
 * process's environment, which the programs spawned later inherit. Start brings up the bus, then
 * the servers in turn, all under one deadline, and ends by asking pactl whether the sink's monitor
 * has become the default source. The order of pids_ matters, because the pause and resume methods
 * take its first entry for pipewire and its last for pipewire-pulse. Stop leaves the bus running,
 * so Start can be called again after it.
 */
#include "tests/host_audio/pipewire_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {
namespace {

using namespace std::chrono_literals;

// An ofstream does not create folders, so the parents are made first; text already at the path is
// replaced.
void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

}  // namespace

PipeWireServer::PipeWireServer() : PrivateServer("quorv-pipewire-") {
  // A short name: the pulse socket's path, runtime/pulse/native, must fit a Unix socket.
  std::string runtime = folder_ + "/r";
  std::string config = folder_ + "/config";
  std::filesystem::create_directories(runtime);
  // A runtime folder has to be its owner's alone by the XDG rules.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // Nothing passes these two names to the servers: they are where pipewire-pulse and pipewire put
  // their sockets by default under the runtime folder set below.
  socket_ = runtime + "/pulse/native";
  daemon_socket_ = runtime + "/pipewire-0";
  bus_ = folder_ + "/bus";

  // The null sink, a node that drives itself at the graph's rate.
  Write(config + "/pipewire/pipewire.conf.d/tuner.conf",
        std::string("context.objects = [\n"
                    "  { factory = adapter\n"
                    "    args = {\n"
                    "      factory.name = support.null-audio-sink\n"
                    "      node.name = ") +
            SinkName +
            "\n"
            "      media.class = Audio/Sink\n"
            "      audio.position = [ FL FR ]\n"
            "      monitor.channel-volumes = true\n"
            "    }\n"
            "  }\n"
            "]\n");
  // WirePlumber's main and Bluetooth scripts without their device monitors (same names as
  // the packaged files, so these replace them).
  Write(config + "/wireplumber/main.lua.d/90-enable-all.lua",
        "load_module(\"metadata\")\n"
        "default_access.enable()\n"
        "device_defaults.enable()\n"
        "stream_defaults.enable()\n"
        "load_script(\"intended-roles.lua\")\n"
        "load_script(\"suspend-node.lua\")\n");
  Write(config + "/wireplumber/bluetooth.lua.d/90-enable-all.lua", "-- no Bluetooth\n");
  // Keeps libpulse from starting a server of its own when nothing answers, as after a test's
  // SIGKILL.
  Write(folder_ + "/client.conf", "autospawn = no\n");

  SetEnv("PULSE_SERVER", "unix:" + socket_);
  SetEnv("PULSE_CLIENTCONFIG", folder_ + "/client.conf");
  SetEnv("PULSE_RUNTIME_PATH", runtime + "/pulse");
  SetEnv("XDG_RUNTIME_DIR", runtime);
  SetEnv("PIPEWIRE_RUNTIME_DIR", runtime);
  SetEnv("XDG_CONFIG_HOME", config);
  SetEnv("XDG_STATE_HOME", folder_ + "/state");
  SetEnv("XDG_DATA_HOME", folder_ + "/data");
  SetEnv("HOME", folder_);
  SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus_);
  // Left over from the caller's shell, these would steer clients to a daemon or device outside the
  // private stack.
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("PULSE_SOURCE");
  unsetenv("PULSE_SINK");
}

std::string PipeWireServer::Missing() {
  return MissingPrograms(
      {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl", "paplay"});
}

PipeWireServer::~PipeWireServer() {
  Stop(SIGTERM);
  // The bus goes after its clients, and the base class removes the folder after both.
  EndProcess(bus_pid_, SIGTERM);
}

bool PipeWireServer::Start(std::string& error) {
  for (const std::string* path : {&socket_, &daemon_socket_, &bus_}) {
    error = SocketPathProblem(*path);
    if (!error.empty()) return false;
  }
  std::string log = folder_ + "/server.log";
  // One deadline for the whole start: time the bus takes is lost to the servers after it.
  auto limit = std::chrono::steady_clock::now() + ServerStartLimit;
  auto wait_for = [&](std::function<bool()> ready, const char* what) {
    // Gathered afresh at each call, as pids_ grows and may move its elements. Through the pointers
    // AwaitReady sets a process that quit to -1, which EndProcess then skips when Stop runs.
    std::vector<pid_t*> watched = {&bus_pid_};
    for (pid_t& pid : pids_) watched.push_back(&pid);
    if (AwaitReady(ready, watched, limit)) return true;
    error = std::string(what) + " did not come up:\n" + LogTail(log);
    Stop(SIGKILL);
    return false;
  };
  if (bus_pid_ <= 0) {
    bus_pid_ = SpawnLogged({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                            "--address=unix:path=" + bus_},
                           log);
    if (!wait_for([&] { return SocketAnswers(bus_); }, "dbus-daemon")) return false;
  }
  // Its clients once the daemon answers: started with it, a client that finds no daemon yet
  // may quit, as no socket activation holds it here.
  for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
    pid_t pid = SpawnLogged({program}, log);
    if (pid < 0) {
      error = std::string("cannot start ") + program + ": " + Missing();
      Stop(SIGKILL);
      return false;
    }
    pids_.push_back(pid);
    // True for pipewire alone, the first entry: the two programs after it are its clients and need
    // its socket. WirePlumber has no socket to ask, so its work shows in the last wait below.
    if (pids_.size() == 1 && !wait_for([&] { return SocketAnswers(daemon_socket_); }, "pipewire"))
      return false;
  }
  if (!wait_for([&] { return SocketAnswers(socket_); }, "pipewire-pulse")) return false;
  // WirePlumber picks the defaults a moment after the sink appears.
  return wait_for(
      [&] {
        // The status is not looked at: a failed pactl prints no such line, so the question is
        // simply asked again.
        int status = -1;
        return PactlOutput("info", status)
                   .find(std::string("Default Source: ") + SinkName + ".monitor") !=
               std::string::npos;
      },
      "the default source");
}

void PipeWireServer::Stop(int signal_number) {
  // Clients before the daemon: pipewire-pulse, wireplumber, then pipewire.
  for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) EndProcess(*pid, signal_number);
  pids_.clear();
  unlink(socket_.c_str());
}

void PipeWireServer::Pause() {
  if (!pids_.empty()) kill(pids_.back(), SIGSTOP);
}

void PipeWireServer::Resume() {
  if (!pids_.empty()) kill(pids_.back(), SIGCONT);
}

void PipeWireServer::PauseDaemon() {
  if (!pids_.empty()) kill(pids_.front(), SIGSTOP);
}

void PipeWireServer::ResumeDaemon() {
  if (!pids_.empty()) kill(pids_.front(), SIGCONT);
}

}  // namespace host::audio::testing
