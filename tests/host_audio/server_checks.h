// What a stream test asks of its private server, with a failure of its own when it does not
// hold: a pactl command that must succeed, and the server's log shown once the test failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/host_audio/server_process.h"

namespace host::audio::testing {

// Runs a pactl command against `server`; its standard output.
inline std::string CheckedPactl(const PrivateServer& server, const std::string& arguments) {
  int status = -1;
  std::string out = server.PactlOutput(arguments, status);
  EXPECT_EQ(status, 0) << arguments;
  return out;
}

// A failure against a server is read with what the server said: called from TearDown.
inline void ShowServerLogOnFailure(const PrivateServer& server) {
  if (::testing::Test::HasFailure())
    std::printf("the server's log ends:\n%s\n", LogTail(server.Folder() + "/server.log").c_str());
}

}  // namespace host::audio::testing
