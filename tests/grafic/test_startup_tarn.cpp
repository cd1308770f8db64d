// TARN's form: the driver and fonts are held in the program; nothing is read
// from disk and nothing is printed.
#include "grafic_test_util.h"

using namespace grafic_test;

TEST(TarnGraficStartUp, StartsWithoutAnyFilesAndHasBothFonts) {
  // A directory variable that names nothing must not matter to this form.
  setenv("VELMDIR", "/nonexistent", 1);
  ASSERT_EQ(grafic::Initgrafics(), 0);
  EXPECT_GE(grafic::ErrorCode, 0);
  EXPECT_EQ(grafic::MAXX, 639);
  EXPECT_EQ(grafic::MAXY, 479);
  for (int16_t font : {0, 1, 2}) EXPECT_EQ(grafic::TextStyle132(font, 0, 2, 4, 3, 2, 1), 0) << font;
  // Re-entering graphics keeps the registered fonts.
  grafic::set_Txt_mode();
  grafic::set_G_mode();
  EXPECT_EQ(console::mode(), console::Mode::Graphics);
  EXPECT_EQ(grafic::TextStyle132(1, 0, 2, 1, 1, 1, 1), 0);
  grafic::Restore();
  unsetenv("VELMDIR");
}
