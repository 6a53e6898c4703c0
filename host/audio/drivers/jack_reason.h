// Why a JACK client could not be opened, in the words `--list-inputs` and the input's failure
// show: whether a JACK server is installed at all, or installed and not running, or running
// and refusing. The status alone cannot tell the first two apart: jack1's libjack asks
// `jackd -l` for its folder, and without a jackd its status lacks JackServerFailed.
#pragma once

#include <jack/jack.h>

#include <string>

namespace host::audio::jack {

// The reason for a client that `jack_client_open` did not open, with `status` as it set it
// and `server_installed` whether a jackd can be found.
const char* FailureReason(jack_status_t status, bool server_installed);

// Whether `program` is an executable file in a folder of `search_path` (a PATH-style list,
// searched as the shell searches it, an empty entry meaning the current folder).
bool OnSearchPath(const std::string& program, const std::string& search_path);

// Whether a jackd is on this process's PATH (the system's default path when it is unset),
// where libjack and the user's shell would find it. Searched once for each PATH the process
// has had; safe from any thread.
bool ServerInstalled();

}  // namespace host::audio::jack
