/*
 * Finds programs, starts them as children with their output in a log, waits until a server
 * answers, and cleans up after the test process. StartServer ties the parts together: SpawnLogged
 * forks, AwaitReady polls the caller's check, EndProcess removes a try that failed, and what that
 * try logged decides on another. PrivateServer runs its client tools through the same SpawnLogged.
 * A process id is good only until its child has been reaped, which AwaitReady, EndProcess and Wait
 * all do.
 */
#include "tests/host_audio/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace host::audio::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto StopLimit = 5s;
constexpr auto PollInterval = 10ms;
constexpr auto ReadyPollInterval = 20ms;
// How long a server that says it may start later is tried again, and how often.
constexpr auto RetryLimit = 30s;
constexpr auto RetryPause = 500ms;
constexpr size_t LogTailChars = 600;
constexpr int ExecFailed = 127;

// The Debian package of each server program the tests start or ask, from the table the
// Python harness reads too (program, package, a line each; "#" begins a comment).
const std::map<std::string, std::string>& Packages() {
  // Read once, at the first call. A file that cannot be opened leaves the table empty: then every
  // program counts as its own package, and Resolve looks for bare names on PATH alone.
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> read;
    std::ifstream in(QUORV_SERVER_PACKAGES);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line.substr(0, line.find('#')));
      std::string program;
      std::string package;
      if (fields >> program >> package) read[program] = package;
    }
    return read;
  }();
  return table;
}

// A program the table does not name is its own package, as most are.
std::string PackageOf(const std::string& program) {
  auto found = Packages().find(program);
  return found != Packages().end() ? found->second : program;
}

// The shell's background job waits until every copy of the pipe's write end is closed (this
// process has ended), then removes the folder, and the second folder if it is empty then; in a
// session of its own, so that neither a terminal's ^C nor ctest's end of the test's process
// tree reaches it first.
constexpr const char* FolderReaper =
    "exec 3<&0; (cat <&3 >/dev/null; rm -rf \"$1\"; [ -z \"$2\" ] || rmdir \"$2\") &";

std::string FindOn(const std::string& name, const std::string& search_path) {
  std::stringstream folders(search_path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    // access grants X_OK for a folder that may be entered, so folders are ruled out separately.
    // The absolute path stays right if the working folder changes.
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
      return std::filesystem::absolute(candidate).string();
  }
  return "";
}

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// A name with a slash is used as it is. A program the table names comes from ServerProgram, so
// that a narrowed QUORV_SERVER_PATH hides it; others are still found on PATH.
std::string Resolve(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (Packages().count(name) != 0) return ServerProgram(name);
  return FindOn(name, EnvOr("PATH", "/usr/bin:/bin"));
}

}  // namespace

std::string ServerProgram(const std::string& name) {
  return FindOn(name, EnvOr("QUORV_SERVER_PATH", EnvOr("PATH", "/usr/bin:/bin").c_str()));
}

std::string MissingPrograms(const std::vector<std::string>& names) {
  std::string missing;
  std::set<std::string> packages;
  for (const std::string& name : names) {
    if (!ServerProgram(name).empty()) continue;
    missing += (missing.empty() ? "" : ", ") + name;
    packages.insert(PackageOf(name));
  }
  if (missing.empty()) return "";
  std::string install;
  for (const std::string& package : packages) install += " " + package;
  return "not installed: " + missing + " (apt-get install" + install + ")";
}

std::string PrivateFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  RemoveWhenThisProcessEnds(pattern);
  return pattern;
}

void RemoveWhenThisProcessEnds(const std::string& path, const std::string& parent_if_empty) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    // dup2's copy has no close-on-exec flag and survives the exec, while the child's copy of the
    // write end closes with it; otherwise the shell would wait for itself. The script moves its
    // input to descriptor 3 because a background job of a non-interactive shell gets /dev/null as
    // input.
    dup2(ends[0], STDIN_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl("/bin/sh", "sh", "-c", FolderReaper, "sh", path.c_str(), parent_if_empty.c_str(),
          static_cast<char*>(nullptr));
    _exit(ExecFailed);
  }
  close(ends[0]);  // the write end stays open, unshared, until this process ends
  if (pid > 0) waitpid(pid, nullptr, 0);
}

// The death signal is tied to the thread that forks, not to the whole process: call this from a
// thread that lasts as long as the child should. A failed exec shows only as exit status 127, not
// in the returned id.
pid_t SpawnLogged(const std::vector<std::string>& args, const std::string& log_path,
                  int death_signal) {
  std::string program = Resolve(args.at(0));
  if (program.empty()) return -1;
  // Built before the fork, since the child must not allocate memory. The pointers lead into args,
  // which execv does not change.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || null < 0) {
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    return -1;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here: the test may have threads.
    prctl(PR_SET_PDEATHSIG, death_signal);
    // A parent that died between fork and prctl sends no signal any more; the changed parent id
    // gives it away.
    if (getppid() != parent) _exit(ExecFailed);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(ExecFailed);
  }
  close(log);
  close(null);
  return pid;
}

std::string SocketPathProblem(const std::string& socket_path) {
  // Strictly less leaves room for the closing null: of Linux's 108 bytes a path may use 107.
  if (socket_path.size() < sizeof(sockaddr_un::sun_path)) return "";
  return socket_path + " is longer than a Unix socket's " +
         std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
         " bytes: run the tests with TMPDIR set to a shorter folder";
}

bool SocketAnswers(const std::string& socket_path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

void EndProcess(pid_t pid, int signal_number) {
  // kill takes 0 and -1 as groups of processes, and StartServer passes -1 for a server that has
  // quit.
  if (pid <= 0) return;
  kill(pid, SIGCONT);  // a stopped process must be able to act on the signal
  kill(pid, signal_number);
  auto limit = std::chrono::steady_clock::now() + StopLimit;
  int status = 0;
  // 0 means still running; the child's id or -1 ends the loop, so pid must be a child not yet
  // reaped.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(PollInterval);
  }
}

std::string LogTail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  return all.size() > LogTailChars ? all.substr(all.size() - LogTailChars) : all;
}

PrivateServer::PrivateServer(const std::string& prefix) : folder_(PrivateFolder(prefix)) {}

// A derived class's destructor body runs before this one, so PulseServer has stopped its server
// while the folder still exists.
PrivateServer::~PrivateServer() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string PrivateServer::PactlOutput(const std::string& arguments, int& status) const {
  std::string out = folder_ + "/pactl.txt";
  // arguments stay unquoted so that the shell sees pipes. In a pipeline the redirection and the
  // status belong to the last command: in "list short sources | awk ..." they are awk's. The same
  // file is written each time, so calls on one server must not overlap.
  status = Wait(Spawn({"sh", "-c", "'" + ServerProgram("pactl") + "' " + arguments + " > " + out}));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t PrivateServer::Spawn(const std::vector<std::string>& args) const {
  return SpawnLogged(args, folder_ + "/clients.log");
}

int PrivateServer::Wait(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SetEnv(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

bool AwaitReady(const std::function<bool()>& ready, const std::vector<pid_t*>& watched,
                std::chrono::steady_clock::time_point deadline) {
  while (!ready()) {
    for (pid_t* pid : watched) {
      int status = 0;
      // The test for a positive id matters: waitpid(-1) would reap any child, not one watched
      // here.
      if (*pid > 0 && waitpid(*pid, &status, WNOHANG) == *pid) {
        *pid = -1;
        return false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(ReadyPollInterval);
  }
  return true;
}

pid_t StartServer(const ServerStart& start, std::string& error) {
  const std::string& program = start.args.at(0);
  auto retry_deadline = std::chrono::steady_clock::now() + RetryLimit;
  for (;;) {
    std::error_code ignored;
    // The log is appended to, so its size now marks where this try's words begin; an earlier try's
    // must not cause another.
    uintmax_t said_before = std::filesystem::exists(start.log_path)
                                ? std::filesystem::file_size(start.log_path, ignored)
                                : 0;
    pid_t pid = SpawnLogged(start.args, start.log_path, start.death_signal);
    if (pid < 0) {
      error = "cannot start " + program + ": " + MissingPrograms({program});
      return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + ServerStartLimit;
    if (AwaitReady(start.ready, {&pid}, deadline)) return pid;
    EndProcess(pid, SIGKILL);  // one that quit is -1 already
    std::ifstream said(start.log_path);
    said.seekg(static_cast<std::streamoff>(said_before));
    std::string since((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    bool again = std::any_of(
        start.retryable.begin(), start.retryable.end(),
        [&](const std::string& words) { return since.find(words) != std::string::npos; });
    // The half minute is checked only after a failed try, so one begun at 29 s may still run its
    // full ten. With no retryable words the first failure is final.
    if (!again || std::chrono::steady_clock::now() > retry_deadline) {
      error = program + " did not come up:\n" + LogTail(start.log_path);
      return -1;
    }
    std::this_thread::sleep_for(RetryPause);
  }
}

}  // namespace host::audio::testing
