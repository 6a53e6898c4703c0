// The three screen images against their drawings: texts at their columns, box corners and
// lines, the drop shadows and the attributes, where a shifted column or a wrong attribute shows.
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using screens::Image;

uint8_t Char(const Image& image, int column, int row) {
  return image[((row - 1) * 80 + column - 1) * 2];
}
uint8_t Attr(const Image& image, int column, int row) {
  return image[((row - 1) * 80 + column - 1) * 2 + 1];
}
std::string Text(const Image& image, int column, int row, int length) {
  std::string s;
  for (int c = column; c < column + length; ++c) s += static_cast<char>(Char(image, c, row));
  return s;
}

struct CellCase {
  int column, row;
  uint8_t character, attribute;
  const char* what;
};

struct TextCase {
  int column, row;
  const char* text;
  const char* what;
};

void CheckCells(const Image& image, std::initializer_list<CellCase> cases) {
  for (const CellCase& c : cases) {
    EXPECT_EQ(Char(image, c.column, c.row), c.character)
        << c.what << " at (" << c.column << "," << c.row << ")";
    EXPECT_EQ(Attr(image, c.column, c.row), c.attribute)
        << c.what << " at (" << c.column << "," << c.row << ")";
  }
}

void CheckTexts(const Image& image, std::initializer_list<TextCase> cases, uint8_t attribute) {
  for (const TextCase& c : cases) {
    int length = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(Text(image, c.column, c.row, length), c.text) << c.what;
    for (int i = 0; i < length; ++i)
      EXPECT_EQ(Attr(image, c.column + i, c.row), attribute)
          << c.what << ", column " << c.column + i;
    // The cell before a text is never part of it: catches a text shifted one column right.
    EXPECT_NE(Char(image, c.column - 1, c.row), static_cast<uint8_t>(c.text[0])) << c.what;
  }
}

TEST(SplashScreenTest, TextsStandAtTheirColumns) {
  CheckTexts(screens::SplashScreen,
             {
                 {30, 6, "Quorvantelbrix V1.0", "title"},
                 {20, 12, "Guitar tuning program for Sound Blaster", "line 1"},
                 {20, 13, "cards  which samples your guitar string", "line 2, two blanks"},
                 {20, 14, "and tells You if You have to tighten or", "line 3"},
                 {22, 15, "loosen it to have a perfect tuning.", "line 4"},
             },
             0x1F);
}

TEST(SplashScreenTest, BoxShadowAndBackdrop) {
  CheckCells(screens::SplashScreen,
             {
                 {16, 5, 0xB2, 0x7F, "backdrop left of the box"},
                 {17, 5, 0xC9, 0x1E, "top left corner"},
                 {18, 5, 0xCD, 0x1E, "top line"},
                 {61, 5, 0xBB, 0x1E, "top right corner"},
                 {62, 5, 0xB2, 0x7F, "no shadow beside the top row"},
                 {17, 16, 0xC8, 0x1E, "bottom left corner"},
                 {61, 16, 0xBC, 0x1E, "bottom right corner"},
                 {17, 10, 0xBA, 0x1E, "left side"},
                 {61, 10, 0xBA, 0x1E, "right side"},
                 {62, 6, 0xB0, 0x0B, "right shadow starts one row below the top"},
                 {63, 16, 0xB0, 0x0B, "right shadow, bottom row"},
                 {64, 16, 0xB2, 0x7F, "backdrop right of the shadow"},
                 {18, 17, 0xB2, 0x7F, "bottom shadow starts two columns right of the box"},
                 {19, 17, 0xB0, 0x0B, "bottom shadow, first cell"},
                 {63, 17, 0xB0, 0x0B, "bottom shadow, last cell"},
                 {18, 6, 0x20, 0x1E, "interior around the title"},
                 {49, 6, 0x20, 0x1F, "text area after the title"},
                 {59, 12, 0x20, 0x1F, "text area after line 1"},
                 {60, 12, 0x20, 0x1E, "interior after line 1"},
                 {21, 15, 0x20, 0x1F, "text area before line 4"},
                 {57, 15, 0x20, 0x1E, "interior after line 4"},
                 {80, 25, 0xB2, 0x7F, "last cell"},
             });
}

TEST(SplashScreenTest, CreditsFillTheirAreas) {
  const Image& s = screens::SplashScreen;
  EXPECT_EQ(Text(s, 20, 8, 39).find_first_not_of(' '), 0u) << "credits line 1 starts at 20";
  EXPECT_NE(Char(s, 58, 8), ' ') << "credits line 1 is 39 characters";
  EXPECT_EQ(Text(s, 59, 8, 2), "  ");
  EXPECT_NE(Char(s, 29, 10), ' ');
  EXPECT_NE(Char(s, 49, 10), ' ') << "credits line 2 is 21 characters";
  EXPECT_EQ(Attr(s, 60, 10), 0x1F);
  EXPECT_EQ(Attr(s, 28, 10), 0x1E);
}

TEST(MainMenuScreenTest, TextsStandAtTheirColumns) {
  CheckTexts(screens::MainMenuScreen,
             {
                 {36, 5, "Main Menu", "heading"},
                 {21, 8, "Select one of the folowing operations :", "prompt, spelled as shown"},
                 {29, 10, "1. Tune your E6 string", "row 1"},
                 {29, 11, "2. Tune your A5 string", "row 2"},
                 {29, 12, "3. Tune your D4 string", "row 3"},
                 {29, 13, "4. Tune your G3 string", "row 4"},
                 {29, 14, "5. Tune your H2 string", "row 5"},
                 {29, 15, "6. Tune your E1 string", "row 6"},
                 {29, 16, "7. Configuration menu", "row 7"},
                 {29, 17, "0. Exit the program", "row 0"},
             },
             0x1F);
}

TEST(MainMenuScreenTest, BoxShadowUnderlineAndAttributes) {
  CheckCells(screens::MainMenuScreen,
             {
                 {14, 4, 0xC9, 0x1E, "top left corner"},
                 {66, 4, 0xBB, 0x1E, "top right corner"},
                 {14, 19, 0xC8, 0x1E, "bottom left corner"},
                 {66, 19, 0xBC, 0x1E, "bottom right corner"},
                 {36, 6, 0xCD, 0x1F, "underline of Main Menu, first"},
                 {44, 6, 0xCD, 0x1F, "underline of Main Menu, last"},
                 {45, 6, 0x20, 0x1F, "after the underline"},
                 {35, 6, 0x20, 0x1E, "before the underline"},
                 {50, 16, 0x20, 0x1F, "text area after row 7"},
                 {51, 16, 0x20, 0x1E, "interior after row 7"},
                 {65, 17, 0x20, 0x1F, "text area to the right side on row 0"},
                 {67, 5, 0xB0, 0x0B, "right shadow"},
                 {68, 19, 0xB0, 0x0B, "right shadow, bottom row"},
                 {67, 4, 0xB2, 0x7F, "no shadow beside the top row"},
                 {15, 20, 0xB2, 0x7F, "before the bottom shadow"},
                 {16, 20, 0xB0, 0x0B, "bottom shadow, first"},
                 {68, 20, 0xB0, 0x0B, "bottom shadow, last"},
                 {69, 20, 0xB2, 0x7F, "after the bottom shadow"},
             });
}

TEST(FrameScreenTest, BoxesShadowsAndTextAreas) {
  CheckCells(screens::FrameScreen,
             {
                 {3, 2, 0xC9, 0x1E, "title box, top left"},
                 {76, 2, 0xBB, 0x1E, "title box, top right"},
                 {3, 4, 0xC8, 0x1E, "title box, bottom left"},
                 {76, 4, 0xBC, 0x1E, "title box, bottom right"},
                 {34, 3, 0x20, 0x1E, "title interior before the text area"},
                 {35, 3, 0x20, 0x1F, "title text area"},
                 {75, 3, 0x20, 0x1F, "title text area, last"},
                 {77, 3, 0xB0, 0x0B, "title shadow"},
                 {5, 5, 0xB0, 0x0B, "title bottom shadow"},
                 {4, 5, 0xB2, 0x7F, "before the title bottom shadow"},
                 {3, 9, 0xDA, 0x1F, "message box, top left, single line in 1Fh"},
                 {4, 9, 0xC4, 0x1F, "message box, top line"},
                 {76, 9, 0xBF, 0x1F, "message box, top right"},
                 {3, 12, 0xB3, 0x1F, "message box, left side"},
                 {76, 12, 0xB3, 0x1F, "message box, right side"},
                 {3, 16, 0xC0, 0x1F, "message box, bottom left"},
                 {76, 16, 0xD9, 0x1F, "message box, bottom right"},
                 {4, 10, 0x20, 0x1F, "message interior"},
                 {77, 9, 0xB2, 0x7F, "no shadow beside the message box's top row"},
                 {78, 10, 0xB0, 0x0B, "message box shadow"},
                 {78, 17, 0xB0, 0x0B, "message box bottom shadow, last"},
                 {79, 17, 0xB2, 0x7F, "after the bottom shadow"},
                 {40, 7, 0xB2, 0x7F, "backdrop between the boxes"},
             });
}

}  // namespace
