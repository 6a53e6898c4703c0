#include "tests/host_audio/jack_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {
namespace {

// How long jackd waits for a client's cycle before it puts the client out of the graph.
constexpr const char* ClientTimeoutMs = "2000";

using namespace std::chrono_literals;

// What jackd says when it could not start now but may once others have gone: jack1's
// machine-wide table of a few servers is full, or another jackd made or removed the shared
// folder (/dev/shm/jack-UID) between its look and its mkdir, which jack1 does not redo. With
// the suite's cases side by side either happens, and the server is started again.
const std::vector<std::string> StartsLater = {"too many servers already active",
                                              "cannot create /dev/shm/jack"};

// jackd ends with its test by SIGTERM, not SIGKILL: killed, it leaves its entry in jack1's
// machine-wide table of a few servers (System V shared memory), and enough such entries refuse
// every later server with "too many servers already active". No JACK test stops jackd with
// SIGSTOP, so the SIGTERM always reaches it.
constexpr int EndsWithTheTest = SIGTERM;

void Ignore(const char*) {}

// Where jack1 (its tmpdir is built in) keeps the folders of this user's servers, and in it
// the sockets of the server `name`.
std::string Jack1SharedFolder() {
  return "/dev/shm/jack-" + std::to_string(getuid());
}

std::string Jack1ServerFolder(const std::string& name) {
  return Jack1SharedFolder() + "/" + name;
}

bool ServerTakesAClient() {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("quorv_check", JackNoStartServer, &status);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

}  // namespace

JackServer::JackServer(uint32_t period_frames, uint32_t capture_ports)
    : PrivateServer("quorv-jack-"), period_frames_(period_frames), capture_ports_(capture_ports) {
  // libjack's threads write to the server's socket: one that has gone must not end the test
  // by SIGPIPE (the tuner's own library threads have it blocked).
  signal(SIGPIPE, SIG_IGN);
  jack_set_error_function(Ignore);  // "attempt to connect to server failed" while it starts
  std::filesystem::create_directories(folder_ + "/runtime");
  std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
  std::string name = "quorv" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  // jackd keeps its server's sockets in jack1's shared folder and removes them when it is
  // stopped; one killed outright (a test killed at its timeout, a start given up) leaves them.
  // The shared folder goes too once no server is left in it, as the last jackd to stop removes
  // it: a jackd that finds its own folder removed first leaves the shared one standing.
  RemoveWhenThisProcessEnds(Jack1ServerFolder(name), Jack1SharedFolder());
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("HOME", folder_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder_ + "/runtime").c_str(), 1);
  // No PipeWire for the default to find first: none runs in the private folder.
  setenv("PIPEWIRE_RUNTIME_DIR", (folder_ + "/runtime").c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  if (const char* path = std::getenv("PATH")) {
    had_path_ = true;
    old_path_ = path;
  }
  std::string jackd = ServerProgram("jackd");
  if (!jackd.empty()) {
    std::string folder = std::filesystem::path(jackd).parent_path().string();
    setenv("PATH", (folder + (had_path_ ? ":" + old_path_ : "")).c_str(), 1);
  }
}

JackServer::~JackServer() {
  if (source_ != nullptr) jack_client_close(source_);
  Stop(SIGTERM);
  if (had_path_)
    setenv("PATH", old_path_.c_str(), 1);
  else
    unsetenv("PATH");
}

std::string JackServer::Missing() {
  return MissingPrograms({"jackd"});
}

bool JackServer::Start(std::string& error) {
  // A client that misses its cycle by the timeout is put out of the graph for good; the
  // sanitizers' load on a busy machine made the in-process source miss jack1's 500 ms, which
  // these tests take for no fault of the stream's.
  pid_ = StartServer(
      {{"jackd", "--no-realtime", "-t", ClientTimeoutMs, "-n", std::getenv("JACK_DEFAULT_SERVER"),
        "-d", "dummy", "-r", std::to_string(RateHz), "-p", std::to_string(period_frames_), "-C",
        std::to_string(capture_ports_), "-P", "2"},
       folder_ + "/server.log",
       ServerTakesAClient,
       StartsLater,
       EndsWithTheTest},
      error);
  return pid_ > 0;
}

void JackServer::Stop(int signal_number) {
  if (pid_ <= 0) return;
  EndProcess(pid_, signal_number);
  pid_ = -1;
}

int JackServer::Play(jack_nframes_t frames, void* self) {
  auto* server = static_cast<JackServer*>(self);
  for (size_t p = 0; p < server->ports_.size(); ++p) {
    auto* out = static_cast<float*>(jack_port_get_buffer(server->ports_[p], frames));
    for (jack_nframes_t i = 0; i < frames; ++i) out[i] = server->levels_[p];
  }
  return 0;
}

bool JackServer::StartSource(const std::vector<float>& levels, std::string& error) {
  jack_status_t status{};
  source_ = jack_client_open(SourceName, JackNoStartServer, &status);
  if (source_ == nullptr) {
    error = "the source client was refused";
    return false;
  }
  levels_ = levels;
  for (size_t p = 0; p < levels.size(); ++p) {
    std::string name = "out_" + std::to_string(p + 1);
    ports_.push_back(
        jack_port_register(source_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    if (ports_.back() == nullptr) {
      error = "no port " + name;
      return false;
    }
  }
  if (jack_set_process_callback(source_, Play, this) != 0 || jack_activate(source_) != 0) {
    error = "the source did not start";
    return false;
  }
  return true;
}

bool JackServer::ConnectSource(uint32_t port, const std::string& input) {
  return jack_connect(source_, jack_port_name(ports_[port - 1]), input.c_str()) == 0;
}

bool JackServer::Feeds(uint32_t port, const std::string& input) const {
  return jack_port_connected_to(ports_[port - 1], input.c_str()) != 0;
}

std::vector<std::string> JackServer::InputPorts(const std::string& prefix) const {
  std::vector<std::string> names;
  const char** ports =
      jack_get_ports(source_, (prefix + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  if (ports == nullptr) return names;
  for (size_t i = 0; ports[i] != nullptr; ++i) names.emplace_back(ports[i]);
  jack_free(ports);
  return names;
}

}  // namespace host::audio::testing
