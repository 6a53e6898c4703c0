// What the private test servers share: finding their programs, a private folder, starting a
// program with its output in a log, asking whether a socket answers, waiting for a process to
// end, reading a log's tail, and the start of a server that waits until it answers (and tries
// again when it says it may start later). Server programs are looked for only on QUORV_SERVER_PATH
// (PATH when it is not set), so that a run can see the machine as one without some of them; nothing
// a test starts outlives it, and its folders go with it, however it ends.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace host::audio::testing {

// The absolute path of the server program `name` (pulseaudio, pactl, pipewire, ...), or ""
// where it is not installed.
std::string ServerProgram(const std::string& name);
// "" when every program of `names` is installed; else which are not, with the packages that
// bring them, for a test to say why it is skipped.
std::string MissingPrograms(const std::vector<std::string>& names);
// A new folder in the temporary folder (TMPDIR), named from `prefix`; removed when this
// process ends, even by a crash or SIGKILL, unless removed before.
std::string PrivateFolder(const std::string& prefix);
// Removes `path` (a file or a folder, whether or not it exists yet) when this process ends,
// however it ends; then `parent_if_empty` too, if given and nothing is left in it.
void RemoveWhenThisProcessEnds(const std::string& path, const std::string& parent_if_empty = "");

// Starts `args` (a server program found as ServerProgram finds it, another on PATH) with
// standard input from /dev/null and both outputs appended to `log_path`, in this process's
// environment; killed should this process die first. Its process id, or -1.
pid_t SpawnLogged(const std::vector<std::string>& args, const std::string& log_path,
                  int death_signal = SIGKILL);
// "" when a Unix socket can have `socket_path`, else why not (a TMPDIR too long for it).
std::string SocketPathProblem(const std::string& socket_path);
// Whether something accepts connections on the Unix socket `socket_path`.
bool SocketAnswers(const std::string& socket_path);
// Ends `pid` with `signal_number`, SIGKILL when it is still there after a few seconds.
void EndProcess(pid_t pid, int signal_number);
// The last few hundred characters of a log.
std::string LogTail(const std::string& path);

// How long a server may take to answer once started.
constexpr std::chrono::seconds ServerStartLimit{10};

// Waits until `ready()`; false once one of `watched` has ended or `deadline` passed. One that
// ended is reaped and its id set to -1, so that no signal meant for it reaches another.
bool AwaitReady(const std::function<bool()>& ready, const std::vector<pid_t*>& watched,
                std::chrono::steady_clock::time_point deadline);

// What each private server owns: a folder of its own (removed with it), and the client tools
// run against it.
class PrivateServer {
 public:
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  std::string Folder() const { return folder_; }
  // Runs a client tool (pactl, paplay, sh) with its output in the folder's clients.log; its
  // process id.
  pid_t Spawn(const std::vector<std::string>& args) const;
  // Waits for a process from Spawn; its exit status, or -1.
  static int Wait(pid_t pid);
  // Runs pactl with `arguments` (shell words) against a server that speaks PulseAudio's
  // protocol; its standard output, and its exit status in `status`.
  std::string PactlOutput(const std::string& arguments, int& status) const;

 protected:
  explicit PrivateServer(const std::string& prefix);  // the folder, as PrivateFolder makes it
  ~PrivateServer();

  std::string folder_;
};

// Sets the environment variable `name` of this process, as a server's clients will find it.
void SetEnv(const char* name, const std::string& value);

// A server to start: its program and arguments, its log, how it is seen to answer, and what it
// writes when it could not start now but may once others have gone (none when nothing is).
struct ServerStart {
  std::vector<std::string> args;
  std::string log_path;
  std::function<bool()> ready;
  std::vector<std::string> retryable;
  // What ends the server should this process die first.
  int death_signal = SIGKILL;
};
// Starts the server and waits up to ServerStartLimit until it answers; a try that ends with
// any of the retryable words in the log is made again, for up to half a minute. The server's id, or
// -1 with why in `error` (what is not installed, or the log's tail); a try that failed leaves
// no process.
pid_t StartServer(const ServerStart& start, std::string& error);

}  // namespace host::audio::testing
