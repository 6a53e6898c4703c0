// What the private test servers share: starting a program with its output in a log, asking
// whether a socket answers, waiting for a process to end, reading a log's tail.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::audio::testing {

// Starts `args` (found on PATH) with standard input from /dev/null and both outputs appended
// to `log_path`, in this process's environment; its process id, or -1.
pid_t SpawnLogged(const std::vector<std::string>& args, const std::string& log_path);
// Whether something accepts connections on the Unix socket `socket_path`.
bool SocketAnswers(const std::string& socket_path);
// Ends `pid` with `signal_number`, SIGKILL when it is still there after a few seconds.
void EndProcess(pid_t pid, int signal_number);
// The last few hundred characters of a log.
std::string LogTail(const std::string& path);

}  // namespace platform::audio::testing
