#include "host/audio/drivers/capture_device.h"

#include <gtest/gtest.h>

namespace host::audio {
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

TEST(FindDevice, APartMatchesInAnyCaseBeyondAscii) {
  const std::vector<std::string> names = {"pulse: Gitarre-Ü-音", "pulse: ÉCOUTE Ω",
                                          "alsa: hw:Straße"};
  struct Case {
    const char* wanted;
    std::optional<size_t> expected;
    const char* what;
  };
  const Case cases[] = {
      {"ü-音", 0u, "a lower-case umlaut finds the upper-case one, the CJK sign as it is"},
      {"GITARRE-Ü", 0u, "upper case throughout"},
      {"écoute ω", 1u, "Latin-1 and Greek letters"},
      {"STRAßE", 2u, "ß has no single upper case: it stands for itself"},
      {"ue", std::nullopt, "no transliteration: ü is not ue"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(FindDevice(names, c.wanted, error), c.expected) << c.what;
  }
}

TEST(FoldCase, LeavesWhatIsNotUtf8AsItIs) {
  struct Case {
    std::string text;
    std::string expected;
    const char* what;
  };
  const Case cases[] = {
      {"Mic \xFF\xFE", "mic \xFF\xFE", "stray bytes"},
      {"\xC3", "\xc3", "a sequence cut off at the end"},
      {"\xC3(X", "\xC3(x", "a lead byte without its continuation"},
      {"\xC1\x81"
       "B",
       "\xC1\x81"
       "b",
       "an overlong 'A' is no letter"},
      {"\xF0\x9F\x8E\xB8 GUITAR", "\xF0\x9F\x8E\xB8 guitar", "a four-byte sign"},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCase(c.text), c.expected) << c.what;
}

TEST(ChooseDevice, AnAtAndANumberChooseOneChannel) {
  const std::vector<std::string> names = {"jack: system", "pulse: Mic@Home", "pulse: Line@2"};
  struct Case {
    const char* wanted;
    std::optional<size_t> expected;
    uint32_t channel;
    const char* what;
  };
  const Case cases[] = {
      {"jack: system", 0u, MixAllChannels, "no mark: every channel"},
      {"jack: system@2", 0u, 2, "the second channel"},
      {"SYSTEM@12", 0u, 12, "a part of the name, two digits"},
      {"Mic@Home", 1u, MixAllChannels, "an '@' without digits belongs to the name"},
      {"pulse: Line@2", 2u, MixAllChannels, "a whole name that ends in @2 is that name"},
      {"Line@2@1", 2u, 1, "the last mark counts"},
      {"system@0", std::nullopt, MixAllChannels, "channels count from 1"},
      {"system@99999999999", std::nullopt, MixAllChannels, "no such number"},
      {"@2", std::nullopt, 2, "no name before the mark"},
  };
  for (const Case& c : cases) {
    std::string error;
    uint32_t channel = 77;
    EXPECT_EQ(ChooseDevice(names, c.wanted, channel, error), c.expected) << c.what;
    if (c.expected) {
      EXPECT_EQ(channel, c.channel) << c.what;
    }
    EXPECT_EQ(error.empty(), c.expected.has_value()) << c.what << ": " << error;
  }
}

TEST(ChooseDevice, TheReasonSaysWhatIsWrongWithTheChannel) {
  const std::vector<std::string> names = {"jack: system"};
  std::string error;
  uint32_t channel = 0;
  ChooseDevice(names, "system@0", channel, error);
  EXPECT_EQ(error, "channel 0 of 'system' does not exist: channels count from 1");
  ChooseDevice(names, "headset@2", channel, error);
  EXPECT_EQ(error, "no capture device is called 'headset' (see --list-inputs)");
}

// Only a name that fits nothing is refused before the tuner starts; one that fits several, or
// names a channel wrongly, is left to the session's own reason.
TEST(FitsNoDevice, OnlyANameNoDeviceHasAPartOf) {
  const std::vector<std::string> names = {"jack: system", "pulse: Mic@Home", "pulse: USB Mic",
                                          "alsa: USB Mic"};
  struct Case {
    const char* wanted;
    bool fits_none;
    const char* what;
  };
  const Case cases[] = {
      {"jack: system", false, "a whole name"},
      {"SYSTEM", false, "a part, in any case"},
      {"USB Mic", false, "a part two devices have"},
      {"system@3", false, "a channel of a device that is there"},
      {"Mic@Home", false, "an '@' that belongs to the name"},
      {"system@0", false, "a channel that cannot be: its own reason"},
      {"@2", false, "no name before the mark: its own reason"},
      {"headset", true, "a name no device has a part of"},
      {"headset@2", true, "a channel of a device that is not there"},
      {"system headset", true, "more than a name has"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitsNoDevice(names, c.wanted), c.fits_none) << c.what;
  EXPECT_TRUE(FitsNoDevice({}, "anything")) << "an empty list";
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
}  // namespace host::audio
