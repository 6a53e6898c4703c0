#include "screens/screens.h"

namespace screens {
namespace {

constexpr int LeftSide = 17;
constexpr int RightSide = 61;

constexpr RowLayout Row(int row, std::initializer_list<Run> interior) {
  return BoxRow(row, LeftSide, RightSide, interior);
}
constexpr RowLayout EmptyRow(int row) {
  return Row(row, {Fill(18, 60, Blank, BorderAttr)});
}

constexpr Image Build() {
  return BuildImage({
      {1, 4, {Backdrop(1, 80)}},
      {5,
       5,
       {Backdrop(1, 16), Border(17, DoubleTopLeft), Fill(18, 60, DoubleHorizontal, BorderAttr),
        Border(61, DoubleTopRight), Backdrop(62, 80)}},
      Row(6, {Fill(18, 29, Blank, BorderAttr), Text(30, 48, "Quorvantelbrix V1.0", TextAttr),
              Fill(49, 60, Blank, TextAttr)}),
      EmptyRow(7),
      Row(8, {Fill(18, 19, Blank, BorderAttr),
              Text(20, 58, "(c) 2026 Quorvantelbrix developers team", TextAttr),
              Fill(59, 60, Blank, TextAttr)}),
      EmptyRow(9),
      Row(10, {Fill(18, 28, Blank, BorderAttr), Text(29, 49, "Pluck, listen, tune !", TextAttr),
               Fill(50, 60, Blank, TextAttr)}),
      EmptyRow(11),
      Row(12, {Fill(18, 19, Blank, BorderAttr),
               Text(20, 58, "Guitar tuning program for Sound Blaster", TextAttr),
               Fill(59, 59, Blank, TextAttr), Fill(60, 60, Blank, BorderAttr)}),
      Row(13, {Fill(18, 19, Blank, BorderAttr),
               Text(20, 58, "cards  which samples your guitar string", TextAttr),
               Fill(59, 60, Blank, TextAttr)}),
      Row(14, {Fill(18, 19, Blank, BorderAttr),
               Text(20, 58, "and tells You if You have to tighten or", TextAttr),
               Fill(59, 60, Blank, TextAttr)}),
      Row(15, {Fill(18, 19, Blank, BorderAttr), Fill(20, 21, Blank, TextAttr),
               Text(22, 56, "loosen it to have a perfect tuning.", TextAttr),
               Fill(57, 60, Blank, BorderAttr)}),
      {16,
       16,
       {Backdrop(1, 16), Border(17, DoubleBottomLeft), Fill(18, 60, DoubleHorizontal, BorderAttr),
        Border(61, DoubleBottomRight), Shadow(62, 63), Backdrop(64, 80)}},
      {17, 17, {Backdrop(1, 18), Shadow(19, 63), Backdrop(64, 80)}},
      {18, 25, {Backdrop(1, 80)}},
  });
}

}  // namespace

constexpr Image SplashImage = Build();
const Image SplashScreen = SplashImage;

}  // namespace screens
