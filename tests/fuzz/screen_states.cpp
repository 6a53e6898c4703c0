#include "screen_states.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "expected_screen.h"
#include "platform/frontend.h"
#include "platform/wiring.h"
#include "screens/screens.h"
#include "soundcard/dsp_access.h"
#include "state/program_state.h"
#include "tuning/string_table.h"

namespace fuzz {
namespace {

constexpr int ListenPauseMs = 500;
constexpr int CapturePauseMs = 10;
constexpr int VerdictPauseMs = 2000;
constexpr uint8_t FarewellAttr = 0x0F;  // white on black
constexpr std::string_view FarewellLine = "Thank you for using Quorvantelbrix !";

// The configuration menu.
constexpr std::string_view MenuTitle =
    "           Quorvantelbrix V1.0      Configuration menu            ";
constexpr std::string_view OptionsHeading = "  Available options:";
constexpr std::string_view PortOption = "1. Set basic port     :";
constexpr std::string_view NoiseOption = "2. Set noise level    :";
constexpr std::string_view ReturnOption = "0. Return to Main Menu";
constexpr std::string_view PortHeading = " Set basic port           ";
constexpr std::string_view PortField = ":   h";
constexpr std::string_view PortChoices =
    "Available choices : 210h, 220h, 230h, 240h, 250h and 260h (default 220h)";
constexpr std::string_view NoiseHeading = " Set noise level          ";
constexpr std::string_view NoiseField = ":   ";
constexpr std::string_view NoiseChoices = "Available values are 0 - 99 (default 10)";
constexpr std::string_view PortStart = "Port ";
constexpr std::string_view PortEnd = "h is not available !";
constexpr std::string_view NoCard = "No Sound Blaster compatible card found !";
constexpr int EntryRow = 12;
constexpr int BlankedFrom = 4;
constexpr int BlankedWidth = 70;
constexpr int PortDigitsColumn = 36;
constexpr int NoiseDigitsColumn = 37;
constexpr int FieldWidth = 3;
constexpr int PortMessageColumn = 27;
constexpr int PortNumberColumn = PortMessageColumn + static_cast<int>(PortStart.size());
constexpr int MaxTypedDigits = 3;

// The session.
constexpr std::string_view SessionTitle = "Quorvantelbrix V1.0    Currently tuning your    string";
constexpr std::string_view MissingCard = "No Sound Blaster compatible card found at port ";
constexpr std::string_view CheckPort = "Check your basic port in configuration menu !";
constexpr std::string_view PromptStart = "Please pluck your ";
constexpr std::string_view PromptEnd = " string  or press a key to exit to the Main Menu";
constexpr std::string_view Sampling = "Sampling in progress";
constexpr std::string_view Computing = "Computing in progress";
constexpr std::string_view Missed = "You missed the string, or the string tuned too badly";
constexpr int NameColumn = 58;
constexpr int TitleRow = 3;
constexpr int ClearedFrom = 5;
constexpr int ClearedWidth = 70;
constexpr int ClearedRows[] = {10, 12, 14};
constexpr int ShownValueWidth = 5;

struct VerdictLines {
  std::string_view first_line;   // at (10, 12)
  std::string_view value_start;  // at (10, 13), the value and value_end follow
  std::string_view value_end;
};
constexpr VerdictLines InWindowVerdicts[] = {
    {"                  Your tuning is perfect !", "                        (", "hz )"},
    {"                  Please loosen your string !", "                         (-", "hz)"},
    {"                 Please tighten your string !     ", "                         (+", "hz)"},
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number as the console writes it: no leading zeros but for 0 itself.
bool IsWholeNumber(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
  return text.size() == 1 || text[0] != '0';
}

// The digits a digit entry shows while it still waits for one more: fewer than it takes,
// left-aligned, blanks after them. `most` digits at most.
template <size_t Most>
bool IsEntryField(std::string_view text) {
  size_t digits = text.find(' ');
  if (digits == std::string_view::npos) digits = text.size();
  std::string_view number = text.substr(0, digits);
  return digits <= Most && (number.empty() || IsWholeNumber(number)) &&
         text.find_first_not_of(' ', digits) == std::string_view::npos;
}

bool IsUnavailablePort(std::string_view text) {
  if (!IsWholeNumber(text)) return false;
  int typed = std::stoi(std::string(text));
  constexpr int TypedPorts[] = {210, 220, 230, 240, 250, 260};
  return std::find(std::begin(TypedPorts), std::end(TypedPorts), typed) == std::end(TypedPorts);
}

// Right-aligned in five with one decimal: "  0.5", " 82.4", "329.5".
bool IsShownValue(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view number = text.substr(start);
  size_t point = number.find('.');
  return point != std::string_view::npos && point > 0 && point + 2 == number.size() &&
         IsWholeNumber(number.substr(0, point)) && IsDigit(number.back());
}

// Whether video memory holds `text` at (column, row), characters only: a cheap first look
// before a whole screen is built.
bool Shows(const uint8_t* video, int column, int row, std::string_view text) {
  const uint8_t* cell = video + ((row - 1) * screens::ImageColumns + (column - 1)) * 2;
  for (size_t i = 0; i < text.size(); ++i)
    if (cell[i * 2] != static_cast<uint8_t>(text[i])) return false;
  return true;
}

bool Same(const uint8_t* video, const screens::Image& image) {
  return std::equal(image.begin(), image.end(), video);
}

ExpectedScreen ConfigMenuScreen(const uint8_t* video) {
  ExpectedScreen screen(video, screens::FrameScreen);
  screen.Write(10, 3, MenuTitle);
  screen.Write(30, 10, OptionsHeading);
  screen.Write(28, 12, std::string(PortOption) + soundcard::HexPort(state::BasePort) + "h");
  screen.Write(28, 13, std::string(NoiseOption) + std::to_string(state::NoiseLevel));
  screen.Write(28, 14, ReturnOption);
  return screen;
}

ExpectedScreen PortEntryScreen(const uint8_t* video) {
  ExpectedScreen screen = ConfigMenuScreen(video);
  screen.Write(32, 10, PortHeading);
  screen.WriteBlanks(BlankedFrom, EntryRow, BlankedWidth);
  screen.Write(35, EntryRow, PortField);
  screen.WriteBlanks(BlankedFrom, EntryRow + 1, BlankedWidth);
  screen.Write(4, 14, PortChoices);
  return screen;
}

ExpectedScreen NoiseEntryScreen(const uint8_t* video) {
  ExpectedScreen screen = ConfigMenuScreen(video);
  screen.Write(31, 10, NoiseHeading);
  screen.WriteBlanks(BlankedFrom, EntryRow, BlankedWidth);
  screen.Write(36, EntryRow, NoiseField);
  screen.WriteBlanks(BlankedFrom, EntryRow + 1, BlankedWidth);
  screen.WriteBlanks(BlankedFrom, EntryRow + 2, BlankedWidth);
  screen.Write(21, 14, NoiseChoices);
  return screen;
}

bool ShowsPortEntry(const uint8_t* video) {
  ExpectedScreen screen = PortEntryScreen(video);
  screen.Field(PortDigitsColumn, EntryRow, FieldWidth, IsEntryField<2>);
  return screen.Matches();
}

bool ShowsNoiseEntry(const uint8_t* video) {
  ExpectedScreen screen = NoiseEntryScreen(video);
  screen.Field(NoiseDigitsColumn, EntryRow, FieldWidth, IsEntryField<1>);
  return screen.Matches();
}

// The menu has set 220h before it waits on either message.
bool ShowsPortNotAvailable(const uint8_t* video) {
  if (state::BasePort != platform::wiring::DefaultSoundCardPort) return false;
  for (int digits = 1; digits <= MaxTypedDigits; ++digits) {
    ExpectedScreen screen = PortEntryScreen(video);
    screen.Write(PortMessageColumn, EntryRow, PortStart);
    screen.Field(PortNumberColumn, EntryRow, digits, IsUnavailablePort);
    screen.Write(PortNumberColumn + digits, EntryRow, PortEnd);
    if (screen.Matches()) return true;
  }
  return false;
}

bool ShowsNoCardFound(const uint8_t* video) {
  if (state::BasePort != platform::wiring::DefaultSoundCardPort) return false;
  ExpectedScreen screen = PortEntryScreen(video);
  screen.Write(23, EntryRow, NoCard);
  return screen.Matches();
}

// The string a session screen names in its title, 0 for none of the six.
int TitledString(const uint8_t* video) {
  if (!Shows(video, 13, TitleRow, SessionTitle.substr(0, NameColumn - 13))) return 0;
  for (int n = tuning::FirstString; n <= tuning::LastString; ++n)
    if (Shows(video, NameColumn, TitleRow, tuning::GuitarStrings[n].Name)) return n;
  return 0;
}

ExpectedScreen SessionScreen(const uint8_t* video, int n) {
  ExpectedScreen screen(video, screens::FrameScreen);
  screen.Write(13, TitleRow, SessionTitle);
  screen.Write(NameColumn, TitleRow, tuning::GuitarStrings[n].Name);
  return screen;
}

ExpectedScreen ListeningScreen(const uint8_t* video, int n) {
  ExpectedScreen screen = SessionScreen(video, n);
  screen.Write(6, 10,
               std::string(PromptStart) + std::string(tuning::GuitarStrings[n].Name) +
                   std::string(PromptEnd));
  return screen;
}

bool ShowsCardMissing(const uint8_t* video, int n) {
  ExpectedScreen screen = SessionScreen(video, n);
  screen.Write(16, 12, std::string(MissingCard) + soundcard::HexPort(state::BasePort) + ".");
  screen.Write(18, 14, CheckPort);
  return screen.Matches();
}

// After the capture and the analysis: what the three cleared rows and "Computing" leave.
ExpectedScreen AnalysedScreen(const uint8_t* video, int n) {
  ExpectedScreen screen = ListeningScreen(video, n);
  screen.Write(31, 12, Sampling);
  for (int row : ClearedRows) screen.WriteBlanks(ClearedFrom, row, ClearedWidth);
  screen.Write(29, 12, Computing);
  return screen;
}

bool ShowsVerdict(const uint8_t* video, int n) {
  ExpectedScreen missed = AnalysedScreen(video, n);
  missed.Write(16, 12, Missed);
  if (missed.Matches()) return true;
  for (const VerdictLines& lines : InWindowVerdicts) {
    ExpectedScreen screen = AnalysedScreen(video, n);
    screen.Write(10, 12, lines.first_line);
    screen.Write(10, 13, lines.value_start);
    int value_column = 10 + static_cast<int>(lines.value_start.size());
    screen.Field(value_column, 13, ShownValueWidth, IsShownValue);
    screen.Write(value_column + ShownValueWidth, 13, lines.value_end);
    if (screen.Matches()) return true;
  }
  return false;
}

ScreenState ClassifyKeyWait(const uint8_t* video) {
  if (Same(video, screens::SplashScreen)) return ScreenState::Splash;
  if (Same(video, screens::MainMenuScreen)) return ScreenState::MainMenu;
  if (Shows(video, 10, TitleRow, MenuTitle)) {
    if (ConfigMenuScreen(video).Matches()) return ScreenState::ConfigMenu;
    if (ShowsPortEntry(video)) return ScreenState::PortEntry;
    if (ShowsNoiseEntry(video)) return ScreenState::NoiseEntry;
    if (ShowsPortNotAvailable(video)) return ScreenState::PortNotAvailable;
    if (ShowsNoCardFound(video)) return ScreenState::NoCardFound;
    return ScreenState::Unknown;
  }
  if (int n = TitledString(video); n != 0 && ShowsCardMissing(video, n))
    return ScreenState::SessionCardMissing;
  return ScreenState::Unknown;
}

}  // namespace

const char* NameOf(ScreenState state) {
  constexpr const char* Names[ScreenStateCount] = {
      "splash",           "main menu",         "configuration menu",
      "port entry",       "noise-level entry", "port not available",
      "no card found",    "session: no card",  "session: waiting for a pluck",
      "session: verdict", "unknown screen",
  };
  return Names[static_cast<int>(state)];
}

ScreenState ClassifySettledScreen(const uint8_t* video, int pause_ms) {
  if (pause_ms == platform::KeyWaitPause) return ClassifyKeyWait(video);
  int n = TitledString(video);
  if (n == 0) return ScreenState::Unknown;
  if ((pause_ms == ListenPauseMs || pause_ms == CapturePauseMs) &&
      ListeningScreen(video, n).Matches())
    return ScreenState::SessionListening;
  if (pause_ms == VerdictPauseMs && ShowsVerdict(video, n)) return ScreenState::SessionVerdict;
  return ScreenState::Unknown;
}

bool ShowsFarewell(const uint8_t* video) {
  screens::Image farewell;
  for (size_t i = 0; i < farewell.size(); i += 2) {
    farewell[i] = ' ';
    farewell[i + 1] = FarewellAttr;
  }
  for (size_t i = 0; i < FarewellLine.size(); ++i)
    farewell[i * 2] = static_cast<uint8_t>(FarewellLine[i]);
  return Same(video, farewell);
}

}  // namespace fuzz
