// Every fixed text that VELM and TARN put on the screen fits where they put
// it: the box the device reports (textwidth) ends inside the screen's border
// columns (3 to 636) and the ink actually drawn lies inside them, with the
// last character whole.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph_test_util.h"
#include "platform/graph/graph.h"

namespace {

namespace fs = std::filesystem;
using namespace graph;
using graph_test::count_all;
using graph_test::Device;
using graph_test::px;

using Fit = Device;

// One text of a program's trace: anchor, font, scale, justification, text.
struct Drawn {
  int x = 0, y = 0, font = 0, mx = 1, dx = 1, my = 1, dy = 1, hjust = 0, vjust = 2;
  std::string text, run;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Runs a program headless with a fresh console and returns the texts it drew.
std::vector<Drawn> texts_of(const std::string& name, const std::string& env,
                            const std::string& cmd) {
  const fs::path trace = fs::temp_directory_path() / ("fit-" + name + ".tsv");
  fs::remove(trace);
  const std::string line =
      "env -u PC_CONSOLE -u PC_SNAPSHOTS PC_DISPLAY=headless "
      "PC_FREEMEM=655360 PC_TRACE='" +
      trace.string() + "' " + env + " " + cmd + " >/dev/null 2>&1";
  // The program's own exit code does not matter here; a shell that could
  // not run it does.
  const int status = std::system(line.c_str());
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 127) << line;
  std::ifstream in(trace);
  std::vector<Drawn> out;
  std::string l;
  while (std::getline(in, l)) {
    auto f = split(l, '\t');
    if (f.size() < 8 || f[0] != "text") continue;
    Drawn d;
    d.x = std::stoi(f[1]);
    d.y = std::stoi(f[2]);
    d.font = std::stoi(f[4]);
    std::sscanf(f[5].c_str(), "%d/%d,%d/%d", &d.mx, &d.dx, &d.my, &d.dy);
    std::sscanf(f[6].c_str(), "%d,%d", &d.hjust, &d.vjust);
    d.text = f[7];
    d.run = name;
    out.push_back(d);
  }
  fs::remove(trace);
  return out;
}

std::vector<Drawn> all_texts() {
  const std::string share = PC_SHARE_DIR, bin = PC_BIN_DIR;
  const fs::path dir = fs::temp_directory_path() / "fit-velm";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"EGAVGA.BGI", "TRIP.CHR", "LITT.CHR"})
    fs::copy_file(fs::path(share) / f, dir / f);
  fs::copy_file(fs::path(PC_SOURCE_DIR) / "tests/files/graph/fit.mnu", dir / "VELM.MNU");
  std::vector<Drawn> all;
  auto add = [&](std::vector<Drawn> v) { all.insert(all.end(), v.begin(), v.end()); };
  // The sample menu: its pages, the Keys help page, the about box, the end.
  add(texts_of("sample",
               "VELMDIR='" + share + "' PC_KEYS='<F3>x<F1><F4><PgDn><PgDn><PgDn><PgDn><Esc>'",
               bin + "/velm"));
  // The status line at the longest idle setting and with the saver off, the
  // largest and smallest titles, the end-of-file line.
  add(texts_of("fit", "VELMDIR='" + dir.string() + "' PC_KEYS='<PgDn><PgDn><Esc>'", bin + "/velm"));
  // TARN on a labelled diskette image: its screen and about panel.
  const fs::path img = dir / "floppy.img";
  const std::string mk = "mkfs.fat -C -n 'VOLUME NAME' '" + img.string() + "' 1440 >/dev/null 2>&1";
  if (std::system(mk.c_str()) == 0)
    add(texts_of("tarn", "PC_DRIVE_A='" + img.string() + "' PC_KEYS='<wait:1>x'", bin + "/tarn a"));
  fs::remove_all(dir);
  return all;
}

TEST_F(Fit, FixedTextsOfVelmAndTarnFitInsideTheScreensBorder) {
  static const std::vector<Drawn> texts = all_texts();
  ASSERT_GT(texts.size(), 30u);
  bool saw_status = false, saw_never = false, saw_tarn = false;
  for (const auto& d : texts) {
    if (d.text.find("VELM 1.00") != std::string::npos) saw_status = true;
    if (d.text.find("ScrSavr=never") != std::string::npos) saw_never = true;
    if (d.text == "PRESS ANY KEY to EXIT") saw_tarn = true;
    if (d.text.find_first_not_of(' ') == std::string::npos) continue;
    const std::string what = d.run + ": \"" + d.text + "\"";
    settextstyle(d.font, HORIZ_DIR, USER_CHAR_SIZE);
    setusercharsize(d.mx, d.dx, d.my, d.dy);
    settextjustify(d.hjust, d.vjust);
    const int w = textwidth(d.text);
    const int left = d.x - (d.hjust == CENTER_TEXT ? w / 2 : d.hjust == RIGHT_TEXT ? w - 1 : 0);
    EXPECT_GE(left, 0) << what;
    EXPECT_LE(left + w - 1, 636) << what;
    // The ink where the program drew it, and drawn again centred on the
    // screen: the same amount of it (nothing cut at the edge), and its
    // leftmost and rightmost pixels inside the border.
    setcolor(15);
    cleardevice();
    outtextxy(d.x, d.y, d.text);
    const int here = count_all(15);
    int ink_left = 640, right = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (px(x, y) == 15) ink_left = std::min(ink_left, x), right = std::max(right, x);
    cleardevice();
    outtextxy(d.x - left + std::max(0, (640 - w) / 2), std::clamp(d.y, 40, 400), d.text);
    EXPECT_EQ(here, count_all(15)) << what << ": cut at the screen's edge";
    EXPECT_GE(ink_left, 3) << what;
    EXPECT_LE(right, 636) << what;
  }
  EXPECT_TRUE(saw_status && saw_never && saw_tarn);
}

}  // namespace
