// The shared start of a private server: a server that says it may start later is started
// again until it answers, one that fails otherwise is not, and a try that failed leaves no
// process behind. A shell script stands in for the server: it quits saying its words on its
// first tries, and answers (a file it makes) on the one after.
#include "tests/host_audio/server_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace host::audio::testing {
namespace {

constexpr const char* Busy = "too many servers already active";
constexpr const char* Raced = "cannot create /dev/shm/jack-0 directory (File exists)";

// Quits with `said` on its first `refusals` starts, counted in the folder; then makes the
// file "up" and stays until it is ended.
ServerStart Script(const std::string& folder, int refusals, const std::string& said,
                   const std::vector<std::string>& retryable) {
  std::string script = "n=$(cat '" + folder +
                       "/tries' 2>/dev/null || echo 0); echo $((n + 1)) > '" + folder +
                       "/tries'; if [ \"$n\" -lt " + std::to_string(refusals) + " ]; then echo '" +
                       said + "'; exit 1; fi; touch '" + folder + "/up'; exec sleep 30";
  std::string up = folder + "/up";
  return {{"sh", "-c", script},
          folder + "/server.log",
          [up] { return std::filesystem::exists(up); },
          retryable};
}

TEST(StartServerTest, TriesAgainOnlyWhileTheServerSaysItMayStartLater) {
  struct Case {
    int refusals;
    const char* said;
    std::vector<std::string> retryable;
    bool up;
    const char* what;
  };
  const Case cases[] = {
      {0, "", {}, true, "up at the first try"},
      {2, Busy, {Busy}, true, "busy twice, then up"},
      {2, Raced, {Busy, Raced}, true, "raced twice, then up"},
      {1, Busy, {}, false, "busy, but nothing is retryable"},
      {1, "cannot open the device", {Busy, Raced}, false, "another failure is final"},
  };
  for (const Case& c : cases) {
    std::string folder = PrivateFolder("quorv-start-");
    ASSERT_FALSE(folder.empty());
    std::string error;
    pid_t pid = StartServer(Script(folder, c.refusals, c.said, c.retryable), error);
    EXPECT_EQ(pid > 0, c.up) << c.what << ": " << error;
    if (c.up) {
      EndProcess(pid, SIGTERM);
    } else {
      EXPECT_NE(error.find("sh did not come up"), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": the log's tail";
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace host::audio::testing
