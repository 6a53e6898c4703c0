// The configuration menu driven key by key on the headless machine, with the card at a port
// of the case's choosing: the digit entries' field after each key, the messages, and the
// settings the menu leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/frontend.h"
#include "board/wiring.h"
#include "host/audio/tone_input.h"
#include "shell/program.h"
#include "state/program_state.h"
#include "tests/support/test_frontend.h"

namespace {

using test_frontend::Snapshot;

constexpr char Esc = 27;
constexpr char Bs = 8;

struct Case {
  const char* what;
  uint16_t card_port;  // 0: no card
  std::string keys;    // typed at the menu prompt, a key for each message; "0" to leave is added
  std::vector<std::string> fields;    // the entry's field at each key wait inside the entry
  std::vector<std::string> messages;  // row 12 from column 23 at each message's key wait
  uint16_t base_port;
  int noise_level;
};

std::string S(std::initializer_list<char> keys) {
  return std::string(keys);
}

host::audio::tone::ToneInput Tone{82.41};

void Boot(uint16_t card_port) {
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = card_port != 0;
  fitting.base_port = card_port != 0 ? card_port : 0x220;
  fitting.input = Tone.Jack();
  test_frontend::Boot(fitting);
  test_frontend::RecordSettles(true);
}

bool InPortEntry(const Snapshot& shot) {
  return shot.TextAt(4, 14, 17) == "Available choices";
}
bool InNoiseEntry(const Snapshot& shot) {
  return shot.TextAt(21, 14, 16) == "Available values";
}
// A message ends in " !"; what row 12 shows from column 23 to there, or nothing.
std::string MessageOf(const Snapshot& shot) {
  constexpr int From = 23;
  size_t end = shot.RowText(12).find(" !");
  if (end == std::string::npos) return {};
  return shot.TextAt(From, 12, static_cast<int>(end + 2) - (From - 1));
}

TEST(ConfigMenuTest, EntriesMessagesAndSettings) {
  const Case cases[] = {
      {"Esc before any digit: value 0, then detection at 220h",
       0x220,
       S({'1', Esc, ' '}),
       {"   "},
       {"    Port 0h is not available !"},
       0x220,
       10},
      {"2, 1, Esc gives 210 and selects 210h without a message",
       0x210,
       S({'1', '2', '1', Esc}),
       {"   ", "2  ", "21 "},
       {},
       0x210,
       10},
      {"2, Esc gives 200",
       0x220,
       S({'1', '2', Esc, ' '}),
       {"   ", "2  "},
       {"    Port 200h is not available !"},
       0x220,
       10},
      {"0, 9, 9 shows 0, 9, 99 and 99 is not a port",
       0x220,
       "1099 ",
       {"   ", "0  ", "9  "},
       {"    Port 99h is not available !"},
       0x220,
       10},
      {"2, 3, 5 gives 235",
       0x220,
       "1235 ",
       {"   ", "2  ", "23 "},
       {"    Port 235h is not available !"},
       0x220,
       10},
      {"Backspace before the first digit does nothing",
       0x220,
       S({'1', Bs, '2', '2', '0'}),
       {"   ", "   ", "2  ", "22 "},
       {},
       0x220,
       10},
      {"2, 1, Backspace shows 2; again empties it; then 250",
       0x250,
       S({'1', '2', '1', Bs, Bs, Bs, '2', '5', '0'}),
       {"   ", "2  ", "21 ", "2  ", "   ", "   ", "2  ", "25 "},
       {},
       0x250,
       10},
      {"0, Backspace: 0, then empty",
       0x220,
       S({'1', '0', Bs, Esc, ' '}),
       {"   ", "0  ", "   "},
       {"    Port 0h is not available !"},
       0x220,
       10},
      {"0, 5 shows 0, then 5",
       0x220,
       S({'1', '0', '5', Esc, ' '}),
       {"   ", "0  ", "5  "},
       {"    Port 50h is not available !"},
       0x220,
       10},
      {"Enter, letters and other keys change nothing",
       0x230,
       S({'1', '2', '\r', 'q', '3', 'z', '0'}),
       {"   ", "2  ", "2  ", "2  ", "23 ", "23 "},
       {},
       0x230,
       10},
      {"a valid port where no card answers: the message, and 220h",
       0x220,
       "1240 ",
       {"   ", "2  ", "24 "},
       {"No Sound Blaster compatible card found !"},
       0x220,
       10},
      {"both messages, the second over the first",
       0,
       "1215  ",
       {"   ", "2  ", "21 "},
       {"    Port 215h is not available !", "No Sound Blaster compatible card found !"},
       0x220,
       10},
      {"a 0 acknowledging a message stays in the menu",
       0x220,
       S({'1', Esc, '0', '2', '4', '2'}),
       {"   ", "  ", "4 "},
       {"    Port 0h is not available !"},
       0x220,
       42},
      {"noise: Esc at once sets 0", 0x220, S({'2', Esc}), {"  "}, {}, 0x220, 0},
      {"noise: 5, Esc sets 50", 0x220, S({'2', '5', Esc}), {"  ", "5 "}, {}, 0x220, 50},
      {"noise: 0, 7 sets 7", 0x220, "207", {"  ", "0 "}, {}, 0x220, 7},
      {"noise: 5, Backspace, 2, 3 sets 23",
       0x220,
       S({'2', '5', Bs, '2', '3'}),
       {"  ", "5 ", "  ", "2 "},
       {},
       0x220,
       23},
      {"noise: Backspace before any digit does nothing",
       0x220,
       S({'2', Bs, '9', '9'}),
       {"  ", "  ", "9 "},
       {},
       0x220,
       99},
      {"other keys at the menu prompt only redraw it", 0x220, "x9\r", {}, {}, 0x220, 10},
  };
  for (const Case& c : cases) {
    Boot(c.card_port);
    std::string keys = "x7" + c.keys + "0";
    board::Ticks at = 0;
    for (char key : keys)
      test_frontend::ScriptText(at += board::TicksFromMs(100), std::string(1, key));
    test_frontend::Outcome outcome = test_frontend::Run([] { shell::ProgramMain(); });
    EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode) << c.what;

    std::vector<std::string> fields, messages;
    for (const Snapshot& shot : test_frontend::Snapshots()) {
      if (shot.pause_ms != board::KeyWaitPause) continue;
      if (std::string message = MessageOf(shot); !message.empty()) {
        messages.push_back(message);
      } else if (InPortEntry(shot)) {
        fields.push_back(shot.TextAt(36, 12, 3));
      } else if (InNoiseEntry(shot)) {
        fields.push_back(shot.TextAt(37, 12, 2));
      }
    }
    EXPECT_EQ(fields, c.fields) << c.what;
    EXPECT_EQ(messages, c.messages) << c.what;
    EXPECT_EQ(state::BasePort, c.base_port) << c.what;
    EXPECT_EQ(state::NoiseLevel, c.noise_level) << c.what;

    // The menu is back at the main menu, and the configuration menu showed the settings.
    const std::vector<Snapshot>& shots = test_frontend::Snapshots();
    ASSERT_GE(shots.size(), 2u) << c.what;
    const Snapshot& menu = shots[shots.size() - 2];
    char port_text[8];
    std::snprintf(port_text, sizeof port_text, "%Xh", c.base_port);
    EXPECT_EQ(menu.TextAt(51, 12, 4), port_text) << c.what;
    EXPECT_EQ(menu.TextAt(51, 13, 3), (std::to_string(c.noise_level) + "  ").substr(0, 3))
        << c.what;
    EXPECT_EQ(menu.TextAt(10, 3, 66),
              "           Quorvantelbrix V1.0      Configuration menu            ")
        << c.what;
    EXPECT_NE(shots.back().RowText(5).find("Main Menu"), std::string::npos) << c.what;
  }
}

}  // namespace
