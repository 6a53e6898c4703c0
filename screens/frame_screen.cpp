#include "screens/screens.h"

namespace screens {
namespace {

constexpr Run Single(int column, uint8_t c) {
  return Fill(column, column, c, TextAttr);
}

constexpr Image Build() {
  return BuildImage({
      {1, 1, {Backdrop(1, 80)}},
      {2,
       2,
       {Backdrop(1, 2), Border(3, DoubleTopLeft), Fill(4, 75, DoubleHorizontal, BorderAttr),
        Border(76, DoubleTopRight), Backdrop(77, 80)}},
      {3,
       3,
       {Backdrop(1, 2), Border(3, DoubleVertical), Fill(4, 34, Blank, BorderAttr),
        Fill(35, 75, Blank, TextAttr), Border(76, DoubleVertical), Shadow(77, 78),
        Backdrop(79, 80)}},
      {4,
       4,
       {Backdrop(1, 2), Border(3, DoubleBottomLeft), Fill(4, 75, DoubleHorizontal, BorderAttr),
        Border(76, DoubleBottomRight), Shadow(77, 78), Backdrop(79, 80)}},
      {5, 5, {Backdrop(1, 4), Shadow(5, 78), Backdrop(79, 80)}},
      {6, 8, {Backdrop(1, 80)}},
      {9,
       9,
       {Backdrop(1, 2), Single(3, SingleTopLeft), Fill(4, 75, SingleHorizontal, TextAttr),
        Single(76, SingleTopRight), Backdrop(77, 80)}},
      {10,
       15,
       {Backdrop(1, 2), Single(3, SingleVertical), Fill(4, 75, Blank, TextAttr),
        Single(76, SingleVertical), Shadow(77, 78), Backdrop(79, 80)}},
      {16,
       16,
       {Backdrop(1, 2), Single(3, SingleBottomLeft), Fill(4, 75, SingleHorizontal, TextAttr),
        Single(76, SingleBottomRight), Shadow(77, 78), Backdrop(79, 80)}},
      {17, 17, {Backdrop(1, 4), Shadow(5, 78), Backdrop(79, 80)}},
      {18, 25, {Backdrop(1, 80)}},
  });
}

}  // namespace

constexpr Image FrameImage = Build();
const Image FrameScreen = FrameImage;

}  // namespace screens
