#include "platform/audio/capture_device.h"

#include <gtest/gtest.h>

namespace platform::audio {
namespace {

const std::vector<std::string> Devices = {
    "pulse: Monitor of Built-in Audio Analog Stereo",
    "pulse: Built-in Audio Analog Stereo",
    "pulse: USB Microphone",
    "alsa: default",
    "alsa: hw:USB Microphone,0",
};

TEST(FindDevice, ExactNameFirstThenAPartOnlyOneDeviceHas) {
  struct Case {
    const char* wanted;
    std::optional<size_t> expected;
    const char* what;
  };
  const Case cases[] = {
      {"pulse: Built-in Audio Analog Stereo", 1u,
       "exact, although the monitor's name contains it too"},
      {"monitor", 0u, "a part, in any case"},
      {"ALSA: DEFAULT", 3u, "a whole name in another case is a part of it"},
      {"hw:USB", 4u, "a part of an ALSA name"},
      {"USB Microphone", std::nullopt, "a part two devices have"},
      {"Analog Stereo", std::nullopt, "a part two devices have"},
      {"Headset", std::nullopt, "a part no device has"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(FindDevice(Devices, c.wanted, error), c.expected) << c.what;
    EXPECT_EQ(error.empty(), c.expected.has_value()) << c.what << ": " << error;
  }
}

TEST(FindDevice, TheReasonNamesTheDevicesThatFit) {
  std::string error;
  FindDevice(Devices, "usb", error);
  EXPECT_EQ(error,
            "'usb' fits 2 capture devices: 'pulse: USB Microphone', 'alsa: hw:USB Microphone,0'");
  FindDevice(Devices, "Headset", error);
  EXPECT_EQ(error, "no capture device is called 'Headset' (see --list-inputs)");
}

TEST(MakeNamesDistinct, EqualNamesAreNumberedAndStayChoosable) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;
    const char* what;
  };
  const Case cases[] = {
      {{"Mic", "Line", "Mic", "Mic"}, {"Mic", "Line", "Mic #2", "Mic #3"}, "in list order"},
      {{"Mic", "Mic #2", "Mic"}, {"Mic", "Mic #2", "Mic #3"}, "a number a device has is skipped"},
      {{"Mic", "Line"}, {"Mic", "Line"}, "distinct names stay as they are"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.names;
    MakeNamesDistinct(names);
    EXPECT_EQ(names, c.expected) << c.what;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string error;
      EXPECT_EQ(FindDevice(names, names[i], error), i) << c.what << ": " << names[i];
    }
  }
}

}  // namespace
}  // namespace platform::audio
