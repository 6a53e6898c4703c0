#include <gtest/gtest.h>

#include "host/audio/drivers/capture_apis.h"

namespace host::audio::live {
namespace {

// The reasons go to a status row that cuts them at the terminal's width: the server that did not
// answer, the most useful part, must come first whatever the order the APIs were asked in.
TEST(JoinMostUsefulFirst, NoAnswerThenFailuresThenNoServerThenNotInstalled) {
  struct Case {
    std::vector<std::string> reasons;
    std::string expected;
    const char* what;
  };
  const Case cases[] = {
      {{"pipewire: no server running", "pulse: the server did not answer within 1 s"},
       "pulse: the server did not answer within 1 s; pipewire: no server running",
       "the issue's row: PulseAudio's silence before PipeWire's absence"},
      {{"pipewire: not installed", "pulse: no server running", "jack: not installed",
        "alsa: no card with a capture device"},
       "alsa: no card with a capture device; pulse: no server running; pipewire: not installed; "
       "jack: not installed",
       "a failure with words of its own, then no server, then not installed, each in order"},
      {{"pipewire: no server running", "pulse: did not answer within 1 s"},
       "pulse: did not answer within 1 s; pipewire: no server running",
       "an API still being asked is one that has not answered"},
      {{"cannot open capture device 'pulse: Mic': the server did not answer within 1 s",
        "jack: no server running"},
       "cannot open capture device 'pulse: Mic': the server did not answer within 1 s; "
       "jack: no server running",
       "a device that did not open for want of an answer"},
      {{"pulse: no server running"}, "pulse: no server running", "one reason as it is"},
      {{}, "", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinMostUsefulFirst(c.reasons), c.expected) << c.what;
}

}  // namespace
}  // namespace host::audio::live
