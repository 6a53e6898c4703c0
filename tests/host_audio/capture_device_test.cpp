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
  const std::vector<std::string> names = {"jack: system", "pulse: Mic@Home", "pulse: Line@2",
                                          "alsa: plug"};
  const std::vector<uint32_t> counts = {12, 1, 2, AnyChannelCount};
  struct Case {
    const char* wanted;
    std::optional<size_t> expected;
    uint32_t channel;
    const char* what;
  };
  const Case cases[] = {
      {"jack: system", 0u, MixAllChannels, "no mark: every channel"},
      {"jack: system@2", 0u, 2, "the second channel"},
      {"SYSTEM@12", 0u, 12, "a part of the name, two digits, the last channel"},
      {"Mic@Home", 1u, MixAllChannels, "an '@' without digits belongs to the name"},
      {"@Home", 1u, MixAllChannels, "a part that begins with the '@'"},
      {"pulse: Line@2", 2u, MixAllChannels, "a whole name that ends in @2 is that name"},
      {"Line@2", 2u, 2, "a part and a number: the number is a channel"},
      {"Line@2@1", 2u, 1, "the last mark counts"},
      {"plug@7", 3u, 7, "a device that takes any count: any number from 1"},
      {"system@0", std::nullopt, MixAllChannels, "channels count from 1"},
      {"system@13", std::nullopt, MixAllChannels, "one past the device's count"},
      {"system@4294967297", std::nullopt, MixAllChannels, "a number beyond 32 bits"},
      {"system@99999999999999999999", std::nullopt, MixAllChannels, "beyond 64 bits"},
      {"system@-1", std::nullopt, MixAllChannels, "a sign is no number"},
      {"system@x", std::nullopt, MixAllChannels, "a letter is no number"},
      {"system@", std::nullopt, MixAllChannels, "nothing after the mark"},
      {"system@ 2", std::nullopt, MixAllChannels, "a blank is no digit"},
      {"plug@0", std::nullopt, MixAllChannels, "any count still starts at 1"},
      {"plug@x", std::nullopt, MixAllChannels, "any count takes numbers only"},
      {"Home@2", std::nullopt, MixAllChannels, "a name 'Home' has only 1 channel"},
      {"@3", std::nullopt, MixAllChannels, "no name before the mark"},
      {"headset@2", std::nullopt, MixAllChannels, "no device of that name"},
  };
  for (const Case& c : cases) {
    std::string error;
    uint32_t channel = 77;
    EXPECT_EQ(ChooseDevice(names, counts, c.wanted, channel, error), c.expected) << c.what;
    if (c.expected) {
      EXPECT_EQ(channel, c.channel) << c.what;
    }
    EXPECT_EQ(error.empty(), c.expected.has_value()) << c.what << ": " << error;
  }
}

// A refused channel says the device's count before its name, which may be long enough to be
// cut off a status row; what follows the mark is quoted as the user typed it.
TEST(ChooseDevice, TheReasonSaysWhatIsWrongWithTheChannel) {
  const std::vector<std::string> names = {"jack: system", "pulse: Monitor of Null Output",
                                          "alsa: plug"};
  const std::vector<uint32_t> counts = {2, 1, AnyChannelCount};
  struct Case {
    const char* wanted;
    const char* error;
  };
  const Case cases[] = {
      {"system@0", "channel '@0' does not exist: 2 channels (@1 to @2) on 'jack: system'"},
      {"system@4294967297",
       "channel '@4294967297' does not exist: 2 channels (@1 to @2) on 'jack: system'"},
      {"system@-1", "channel '@-1' does not exist: 2 channels (@1 to @2) on 'jack: system'"},
      {"system@", "channel '@' does not exist: 2 channels (@1 to @2) on 'jack: system'"},
      {"Null Output@3",
       "channel '@3' does not exist: 1 channel (@1) on 'pulse: Monitor of Null Output'"},
      {"plug@x", "channel '@x' does not exist: channels count from 1 on 'alsa: plug'"},
      {"system@\x1b[2J",
       "channel '@\\e[2J' does not exist: 2 channels (@1 to @2) on 'jack: system'"},
      {"headset@2", "no capture device is called 'headset' (see --list-inputs)"},
      {"headset@x", "no capture device is called 'headset@x' (see --list-inputs)"},
      {"@2", "device: needs the name of a capture device before '@' (see --list-inputs)"},
  };
  for (const Case& c : cases) {
    std::string error;
    uint32_t channel = 0;
    ChooseDevice(names, counts, c.wanted, channel, error);
    EXPECT_EQ(error, c.error) << c.wanted;
  }
}

// Refused before the tuner starts: a channel the named device does not have.
TEST(NamesNoChannel, OnlyADeviceThatIsThereAndNoChannelOfIt) {
  const std::vector<std::string> names = {"jack: system", "pulse: Mic@Home", "pulse: USB Mic",
                                          "alsa: USB Mic"};
  const std::vector<uint32_t> counts = {2, 1, 1, 1};
  struct Case {
    const char* wanted;
    bool refused;
    const char* what;
  };
  const Case cases[] = {
      {"system@2", false, "a channel it has"},
      {"system@3", true, "one past its count"},
      {"system@x", true, "no number"},
      {"Mic@Home", false, "an '@' of the name"},
      {"USB Mic@2", false, "a name two devices fit: the session's own reason"},
      {"headset@2", false, "no such device: the other refusal"},
      {"@2", false, "no name: its own reason"},
      {"system", false, "no mark"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(NamesNoChannel(names, counts, c.wanted, error), c.refused) << c.what;
    EXPECT_EQ(error.empty(), !c.refused) << c.what << ": " << error;
  }
}

TEST(ChannelCount, ListedChannelsOrOneOrAnyForAnAlsaPlugin) {
  CaptureDevice stereo;
  stereo.channel_names = {"FL", "FR"};
  CaptureDevice mono;
  mono.api = Api::PipeWire;
  CaptureDevice plugin;
  plugin.api = Api::Alsa;
  EXPECT_EQ(ChannelCount(stereo), 2u);
  EXPECT_EQ(ChannelCount(mono), 1u) << "a server's mono source lists no channel";
  EXPECT_EQ(ChannelCount(plugin), AnyChannelCount);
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
      {"system@x", false, "no channel of a device that is there: its own reason"},
      {"headset@x", true, "no device, and no device's name has it either"},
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
