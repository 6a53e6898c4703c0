#include "screens/screens.h"

namespace screens {
namespace {

constexpr int LeftSide = 14;
constexpr int RightSide = 66;

constexpr RowLayout Row(int row, std::initializer_list<Run> interior) {
  return BoxRow(row, LeftSide, RightSide, interior);
}

// A menu row: the interior blank in the border attribute up to the text, the text, then the
// text attribute's blanks to the right side.
constexpr RowLayout MenuRow(int row, int text_first, int text_last, std::string_view text) {
  return Row(
      row, {Fill(15, text_first - 1, Blank, BorderAttr),
            Text(text_first, text_last, text, TextAttr), Fill(text_last + 1, 65, Blank, TextAttr)});
}

constexpr RowLayout EmptyRow(int row) {
  return Row(row, {Fill(15, 65, Blank, BorderAttr)});
}

constexpr Image Build() {
  return BuildImage({
      {1, 3, {Backdrop(1, 80)}},
      {4,
       4,
       {Backdrop(1, 13), Border(14, DoubleTopLeft), Fill(15, 65, DoubleHorizontal, BorderAttr),
        Border(66, DoubleTopRight), Backdrop(67, 80)}},
      MenuRow(5, 36, 44, "Main Menu"),
      {6,
       6,
       {Backdrop(1, 13), Border(14, DoubleVertical), Fill(15, 35, Blank, BorderAttr),
        Fill(36, 44, DoubleHorizontal, TextAttr), Fill(45, 65, Blank, TextAttr),
        Border(66, DoubleVertical), Shadow(67, 68), Backdrop(69, 80)}},
      EmptyRow(7),
      MenuRow(8, 21, 59, "Select one of the folowing operations :"),
      EmptyRow(9),
      MenuRow(10, 29, 50, "1. Tune your E6 string"),
      MenuRow(11, 29, 50, "2. Tune your A5 string"),
      MenuRow(12, 29, 50, "3. Tune your D4 string"),
      MenuRow(13, 29, 50, "4. Tune your G3 string"),
      MenuRow(14, 29, 50, "5. Tune your H2 string"),
      MenuRow(15, 29, 50, "6. Tune your E1 string"),
      {16,
       16,
       {Backdrop(1, 13), Border(14, DoubleVertical), Fill(15, 28, Blank, BorderAttr),
        Text(29, 49, "7. Configuration menu", TextAttr), Fill(50, 50, Blank, TextAttr),
        Fill(51, 65, Blank, BorderAttr), Border(66, DoubleVertical), Shadow(67, 68),
        Backdrop(69, 80)}},
      MenuRow(17, 29, 47, "0. Exit the program"),
      EmptyRow(18),
      {19,
       19,
       {Backdrop(1, 13), Border(14, DoubleBottomLeft), Fill(15, 65, DoubleHorizontal, BorderAttr),
        Border(66, DoubleBottomRight), Shadow(67, 68), Backdrop(69, 80)}},
      {20, 20, {Backdrop(1, 15), Shadow(16, 68), Backdrop(69, 80)}},
      {21, 25, {Backdrop(1, 80)}},
  });
}

}  // namespace

constexpr Image MainMenuImage = Build();
const Image MainMenuScreen = MainMenuImage;

}  // namespace screens
