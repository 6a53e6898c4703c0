#include "screen_states.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "board/frontend.h"
#include "board/wiring.h"
#include "expected_screen.h"
#include "screens/screens.h"
#include "soundcard/dsp_access.h"
#include "state/program_state.h"
#include "stored_screen.h"
#include "tuning/string_table.h"

namespace fuzz {
namespace {

constexpr int ListenPauseMs = 500;
constexpr int CapturePauseMs = 10;
constexpr int VerdictPauseMs = 2000;
constexpr uint8_t FarewellAttr = 0x0F;  // white on black

// Where the stored screens differ from what the program may show: the values the settings
// and the typed digits put in, and the string a session names. The texts themselves are the
// stored screens'.
constexpr int TitleRow = 3;
constexpr int MenuTitleColumn = 10;
constexpr int MenuTitleWidth = 65;
constexpr int PortValueColumn = 51;  // row 12: "220h" when stored
constexpr int PortValueWidth = 4;
constexpr int NoiseValueColumn = 51;  // row 13: "10" when stored
constexpr int NoiseValueWidth = 2;
constexpr int EntryRow = 12;
constexpr int PortDigitsColumn = 36;
constexpr int NoiseDigitsColumn = 37;
constexpr int FieldWidth = 3;
// "Port 999h is not available !": the typed digits, and the rest that follows them.
constexpr int UnavailableDigitsColumn = 32;
constexpr int StoredUnavailableDigits = 3;
constexpr int UnavailableTailWidth = 20;
constexpr int MaxTypedDigits = 3;
constexpr int SessionTitleColumn = 13;
constexpr int SessionTitleWidth = 54;
constexpr int NameColumn = 58;  // the string's name in the title, "E6" when stored
constexpr int NameWidth = 2;
constexpr int PromptRow = 10;
constexpr int PromptNameColumn = 24;
constexpr int MissingPortColumn = 63;  // row 12: "220." when stored
constexpr int MissingPortWidth = 4;
constexpr int ShownValueWidth = 5;

const StoredScreen& Stored(std::string_view name) {
  return StoredScreen::Named(name);
}

// A stored verdict and where its value stands in row 13 (0: none).
struct StoredVerdict {
  std::string_view name;
  int value_column;
};
constexpr StoredVerdict Verdicts[] = {
    {"verdict_missed", 0},
    {"verdict_perfect", 35},
    {"verdict_loosen", 37},
    {"verdict_tighten", 37},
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

// A stored screen over the frame's attributes, its title written again at its place: the
// stored screen has no attributes, and the title's blanks are written over the frame's
// border-coloured ones. Every other text lies where the frame is already white on blue.
ExpectedScreen FromStored(const uint8_t* video, std::string_view name, int title_column,
                          int title_width) {
  const StoredScreen& stored = Stored(name);
  ExpectedScreen screen(video, stored.Over(screens::FrameScreen));
  screen.Write(title_column, TitleRow, stored.Text(title_column, TitleRow, title_width));
  return screen;
}

ExpectedScreen MenuScreen(const uint8_t* video, std::string_view name) {
  return FromStored(video, name, MenuTitleColumn, MenuTitleWidth);
}

ExpectedScreen ConfigMenuScreen(const uint8_t* video) {
  ExpectedScreen screen = MenuScreen(video, "config_menu");
  screen.WriteBlanks(PortValueColumn, EntryRow, PortValueWidth);
  screen.Write(PortValueColumn, EntryRow, soundcard::HexPort(state::BasePort) + "h");
  screen.WriteBlanks(NoiseValueColumn, EntryRow + 1, NoiseValueWidth);
  screen.Write(NoiseValueColumn, EntryRow + 1, std::to_string(state::NoiseLevel));
  return screen;
}

bool ShowsPortEntry(const uint8_t* video) {
  ExpectedScreen screen = MenuScreen(video, "port_entry");
  screen.Field(PortDigitsColumn, EntryRow, FieldWidth, IsEntryField<2>);
  return screen.Matches();
}

bool ShowsNoiseEntry(const uint8_t* video) {
  ExpectedScreen screen = MenuScreen(video, "noise_entry");
  screen.Field(NoiseDigitsColumn, EntryRow, FieldWidth, IsEntryField<1>);
  return screen.Matches();
}

// The menu has set 220h before it waits on either message. The stored message names a port
// of three digits; one of fewer has the rest of the message follow it closer.
bool ShowsPortNotAvailable(const uint8_t* video) {
  if (state::BasePort != board::wiring::DefaultSoundCardPort) return false;
  const StoredScreen& stored = Stored("port_not_available");
  std::string tail = stored.Text(UnavailableDigitsColumn + StoredUnavailableDigits, EntryRow,
                                 UnavailableTailWidth);
  for (int digits = 1; digits <= MaxTypedDigits; ++digits) {
    ExpectedScreen screen = MenuScreen(video, "port_not_available");
    screen.Field(UnavailableDigitsColumn, EntryRow, digits, IsUnavailablePort);
    screen.Write(UnavailableDigitsColumn + digits, EntryRow, tail);
    screen.WriteBlanks(UnavailableDigitsColumn + digits + UnavailableTailWidth, EntryRow,
                       StoredUnavailableDigits - digits);
    if (screen.Matches()) return true;
  }
  return false;
}

bool ShowsNoCardFound(const uint8_t* video) {
  if (state::BasePort != board::wiring::DefaultSoundCardPort) return false;
  return MenuScreen(video, "no_card_found").Matches();
}

// The string a session screen names in its title, 0 for none of the six.
int TitledString(const uint8_t* video) {
  std::string title = Stored("session_listening")
                          .Text(SessionTitleColumn, TitleRow, NameColumn - SessionTitleColumn);
  if (!Shows(video, SessionTitleColumn, TitleRow, title)) return 0;
  for (int n = tuning::FirstString; n <= tuning::LastString; ++n)
    if (Shows(video, NameColumn, TitleRow, tuning::GuitarStrings[n].Name)) return n;
  return 0;
}

// A stored session screen, its string's name (stored for E6) for string `n`.
ExpectedScreen SessionScreen(const uint8_t* video, std::string_view name, int n) {
  ExpectedScreen screen = FromStored(video, name, SessionTitleColumn, SessionTitleWidth);
  screen.WriteBlanks(NameColumn, TitleRow, NameWidth);
  screen.Write(NameColumn, TitleRow, tuning::GuitarStrings[n].Name);
  return screen;
}

ExpectedScreen ListeningScreen(const uint8_t* video, int n) {
  ExpectedScreen screen = SessionScreen(video, "session_listening", n);
  screen.WriteBlanks(PromptNameColumn, PromptRow, NameWidth);
  screen.Write(PromptNameColumn, PromptRow, tuning::GuitarStrings[n].Name);
  return screen;
}

bool ShowsCardMissing(const uint8_t* video, int n) {
  ExpectedScreen screen = SessionScreen(video, "session_card_missing", n);
  screen.WriteBlanks(MissingPortColumn, EntryRow, MissingPortWidth);
  screen.Write(MissingPortColumn, EntryRow, soundcard::HexPort(state::BasePort) + ".");
  return screen.Matches();
}

bool ShowsVerdict(const uint8_t* video, int n) {
  for (const StoredVerdict& verdict : Verdicts) {
    ExpectedScreen screen = SessionScreen(video, verdict.name, n);
    if (verdict.value_column != 0)
      screen.Field(verdict.value_column, EntryRow + 1, ShownValueWidth, IsShownValue);
    if (screen.Matches()) return true;
  }
  return false;
}

ScreenState ClassifyKeyWait(const uint8_t* video) {
  if (Same(video, screens::SplashScreen)) return ScreenState::Splash;
  if (Same(video, screens::MainMenuScreen)) return ScreenState::MainMenu;
  if (Shows(video, MenuTitleColumn, TitleRow,
            Stored("config_menu").Text(MenuTitleColumn, TitleRow, MenuTitleWidth))) {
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
  if (pause_ms == board::KeyWaitPause) return ClassifyKeyWait(video);
  int n = TitledString(video);
  if (n == 0) return ScreenState::Unknown;
  if ((pause_ms == ListenPauseMs || pause_ms == CapturePauseMs) &&
      ListeningScreen(video, n).Matches())
    return ScreenState::SessionListening;
  if (pause_ms == VerdictPauseMs && ShowsVerdict(video, n)) return ScreenState::SessionVerdict;
  return ScreenState::Unknown;
}

bool ShowsFarewell(const uint8_t* video) {
  return Same(video, Stored("farewell").In(FarewellAttr));
}

}  // namespace fuzz
