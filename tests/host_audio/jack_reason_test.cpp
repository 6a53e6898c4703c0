// Why JACK offered no device: the reason from libjack's status and whether a jackd exists,
// and the search for a jackd on a PATH-style list.
#include "host/audio/drivers/jack_reason.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace host::audio::jack {
namespace {

// The status is a set of bits, and the installed flag outranks it: JackFailure with
// JackServerFailed reads "no server running" when a jackd exists and "not installed" when none
// does. With a jackd there, a status without JackServerFailed reads as a refusal.
TEST(JackFailureReason, SaysWhetherAServerIsInstalledRunningOrRefusing) {
  struct Case {
    // Kept as an int, which is what combining the enum's bits gives, and cast back for the call.
    int status;
    bool installed;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {JackFailure | JackServerFailed, true, "no server running", "installed, none running"},
      {JackFailure, false, "not installed", "jack1 without jackd: no JackServerFailed"},
      {JackFailure | JackServerFailed, false, "not installed",
       "jack2 without jackd says the server failed, but there is none to run"},
      {JackFailure | JackServerError, true, "the server refused a client", "a server said no"},
      {JackFailure | JackVersionError, true, "the server refused a client", "another version"},
      {JackFailure, true, "the server refused a client", "no reason given"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(FailureReason(static_cast<jack_status_t>(c.status), c.installed), c.expected)
        << c.what;
}

// Gives each test a temporary tree in which one folder holds a jackd that can be run, one holds
// nothing, and two hold a jackd that must be turned down.
class OnSearchPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so the string must be modifiable and
    // root_ is set from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorv-path-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"bin", "empty", "plain", "dir"})
      std::filesystem::create_directory(root_ / folder);
    MakeFile("bin/jackd", 0755);
    MakeFile("plain/jackd", 0644);  // there, but not a program
    std::filesystem::create_directory(root_ / "dir" / "jackd");
    // On a folder the execute bit means it may be entered, so a test of permissions alone would
    // take this one for a program.
    std::filesystem::permissions(root_ / "dir" / "jackd", std::filesystem::perms::all);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void MakeFile(const std::string& name, mode_t mode) {
    std::ofstream(root_ / name) << "#!/bin/sh\n";
    // The stream creates the file without execute bits, and chmod, unlike creation, is not cut by
    // the umask.
    chmod((root_ / name).c_str(), mode);
  }
  std::string In(const char* folder) const { return (root_ / folder).string(); }

  std::filesystem::path root_;
};

TEST_F(OnSearchPathTest, FindsOnlyAnExecutableFileInOneOfTheFolders) {
  struct Case {
    std::string path;
    bool expected;
    const char* what;
  };
  // The cases with an empty entry count on the folder the test runs in having no jackd.
  const Case cases[] = {
      {In("bin"), true, "the only folder"},
      {In("empty") + ":" + In("bin"), true, "the last folder"},
      {In("bin") + ":" + In("empty"), true, "the first folder"},
      {In("empty"), false, "not there"},
      {"", false, "an empty list is the current folder, which has none"},
      {In("plain"), false, "a file that is not executable"},
      {In("dir"), false, "a folder of that name"},
      {In("empty") + "::" + In("plain"), false, "an empty entry among others"},
  };
  for (const Case& c : cases) EXPECT_EQ(OnSearchPath("jackd", c.path), c.expected) << c.what;
}

// The answer is kept, but never past a change of PATH: a process that puts a jackd on its
// PATH (or takes it off) is answered anew.
TEST_F(OnSearchPathTest, ServerInstalledFollowsTheProcesssPath) {
  const char* old = std::getenv("PATH");
  // Copied before the first setenv, which may invalidate getenv's pointer. The optional keeps an
  // unset PATH apart from an empty one.
  std::optional<std::string> saved =
      old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  struct Case {
    std::string path;
    bool expected;
    const char* what;
  };
  // The order matters: each case starts from the answer the one before it left. The second fails
  // if the first's true is kept past the change, and the third asks again with nothing changed.
  const Case cases[] = {
      {In("bin"), true, "a jackd on PATH"},
      {In("empty"), false, "PATH changed to a folder without one"},
      {In("empty"), false, "asked again on the same PATH"},
      {In("empty") + ":" + In("bin"), true, "PATH changed back to one with a jackd"},
      {"", false, "an empty PATH"},
  };
  for (const Case& c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    // EXPECT rather than ASSERT, so that a failing case still gets to the restoring of PATH below.
    EXPECT_EQ(ServerInstalled(), c.expected) << c.what;
  }
  // PATH belongs to the whole process, so the tests that run after this one would otherwise see
  // the last case's.
  if (saved)
    setenv("PATH", saved->c_str(), 1);
  else
    unsetenv("PATH");
}

}  // namespace
}  // namespace host::audio::jack
