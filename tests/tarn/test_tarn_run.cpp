// The built tarn on the headless console: command line, drive lines, byte
// counts, percentages, drive type and volume label through the trace, the
// fault reports and exit codes, and the same star field on every run.
#include <cctype>

#include "tarn_test_util.h"

using namespace tarn_test;

namespace {

const std::string kInvalid = "\n <TARN> Invalid Drive Letter ***\n";

// The lines of the upper panel that tell the measurement.
struct Screen {
  std::string drive, avail, total, empty, used, type, volume;
};

void expect_screen(const Outcome& r, const Screen& s, const std::string& what) {
  ASSERT_EQ(r.code, 0) << what << "\n" << r.out;
  EXPECT_EQ(r.at_y(40), s.drive) << what;
  EXPECT_EQ(r.at_y(80), s.avail) << what;
  EXPECT_EQ(r.at_y(115), s.total) << what;
  EXPECT_EQ(r.at_y(155), s.empty) << what;
  EXPECT_EQ(r.at_y(180), s.used) << what;
  EXPECT_EQ(r.at_y(45), s.type) << what;
  // y 25 carries the volume line on a diskette drive, or "Hard Drive.".
  std::vector<std::string> at25;
  for (const Text& t : r.texts)
    if (t.y == 25) at25.push_back(t.text);
  std::vector<std::string> want25;
  if (s.type.empty()) want25.push_back("Hard Drive.");
  if (!s.volume.empty()) want25.push_back(s.volume);
  EXPECT_EQ(at25, want25) << what;
}

// A whole number (at least one digit) followed by `tail`.
bool number_then(const std::string& s, const std::string& tail) {
  size_t digits = 0;
  while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
  return digits > 0 && s.substr(digits) == tail;
}

}  // namespace

TEST(TarnRun, UsageWithoutArgument) {
  Outcome r = run_tarn({});
  EXPECT_EQ(r.code, 0);
  const std::string head = "\n Disk Free Space <TARN> - ";
  const std::string rest =
      "\n useage is - [tarn] [driveletter] \n\n Drives A-Z are supported.\n VGA GRAPHICS is "
      "required.\n";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  // The credit after the title is free, on the title's line.
  size_t credit_end = r.out.find('\n', head.size());
  ASSERT_NE(credit_end, std::string::npos);
  EXPECT_GT(credit_end, head.size());
  EXPECT_EQ(r.out.substr(credit_end), rest);
  EXPECT_TRUE(r.texts.empty());
}

TEST(TarnRun, DrivesDosCannotMeasure) {
  const std::pair<std::string, std::vector<std::pair<std::string, std::string>>> cases[] = {
      {"5", {}},                                              // no letter
      {"", {}},                                               // empty argument
      {"q", {}},                                              // a letter with nothing mapped
      {"Z:", {}}, {"d", {{"PC_DRIVE_D", "/no/such/place"}}},  // mapped to nothing
  };
  for (const auto& [arg, env] : cases) {
    Outcome r = run_tarn({arg}, env);
    EXPECT_EQ(r.code, 1) << arg;
    EXPECT_EQ(r.out, kInvalid) << arg;
    EXPECT_TRUE(r.texts.empty()) << arg << ": no graphics";
  }
}

TEST(TarnRun, DisketteImages) {
  const long kFree144 = 1457664;
  struct Case {
    const char* what;
    std::string image;
    std::string arg;
    Screen screen;
  };
  const Case cases[] = {
      {"empty 1.44 MB with a label",
       make_image("r144l.img", 1440, "SPACE DISK"),
       "a",
       {"Drive A:", "1457664 Bytes Available,", "1457664 Total Size.", "The diskette is empty.",
        " ", "1.44meg Diskette.", "Volume Name = SPACE DISK "}},
      {"1.44 MB without a label, half used",
       make_image("r144.img", 1440, "", 1423 * 512),
       "A",
       {"Drive A:", "729088 Bytes Available,", "1457664 Total Size.",
        "50 percent of the disk is empty.", "Disk is 50 percent used.", "1.44meg Diskette.",
        "Volume Name = None found."}},
      {"full 1.44 MB",
       make_image("rfull.img", 1440, "FULL", kFree144),
       "a:",
       {"Drive A:", "0 Bytes Available,", "1457664 Total Size.", "0 percent of the disk is empty.",
        "Disk is 100 percent used.", "1.44meg Diskette.", "Volume Name = FULL       "}},
      {"1.2 MB",
       make_image("r120.img", 1200, "BIG"),
       "a",
       {"Drive A:", "1213952 Bytes Available,", "1213952 Total Size.", "The diskette is empty.",
        " ", "1.2meg Diskette.", "Volume Name = BIG        "}},
      {"720 KB",
       make_image("r720.img", 720, "SMALL", 10240),
       "a",
       {"Drive A:", "719872 Bytes Available,", "730112 Total Size.",
        "98 percent of the disk is empty.", "Disk is 2 percent used.", "720k Diskette.",
        "Volume Name = SMALL      "}},
      {"360 KB",
       make_image("r360.img", 360, "OLD"),
       "a",
       {"Drive A:", "362496 Bytes Available,", "362496 Total Size.", "The diskette is empty.", " ",
        "360k Diskette.", "Volume Name = OLD        "}},
  };
  for (const Case& c : cases) {
    Outcome r = run_tarn({c.arg}, {{"PC_DRIVE_A", c.image}});
    expect_screen(r, c.screen, c.what);
  }
  // Drive B: the same, with its own letter.
  Outcome b = run_tarn({"b"}, {{"PC_DRIVE_B", make_image("rb.img", 1440, "BEE")}});
  expect_screen(b,
                {"Drive B:", "1457664 Bytes Available,", "1457664 Total Size.",
                 "The diskette is empty.", " ", "1.44meg Diskette.", "Volume Name = BEE        "},
                "drive B");
}

TEST(TarnRun, DiskettesThatFailTheDriveTest) {
  std::string damaged = make_image("rdamaged.img", 1440);
  patch(damaged, 11, {0, 0});
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    int code;
    std::string out;
  };
  std::vector<Case> cases = {
      {"no diskette size reads as unformatted",
       {{"PC_DRIVE_A", make_blank("rodd.img", 1000000)}},
       9,
       "\n *TARN -- Drive A: Unformatted Diskette. Cannot Test.\n"},
      {"nothing at the mapped path",
       {{"PC_DRIVE_A", (scratch() / "none.img").string()}},
       9,
       "\n *TARN -- Drive A: Not Ready. Insert a Diskette.\n"},
      // The sector reads fine; DOS cannot make sense of the boot sector.
      {"damaged boot sector", {{"PC_DRIVE_A", damaged}}, 1, kInvalid},
      {"blank diskette", {{"PC_DRIVE_A", make_blank("rblank.img", 1474560)}}, 1, kInvalid},
  };
  if (::access("/dev/fd0", F_OK) != 0)
    cases.push_back({"empty drive", {}, 9, "\n *TARN -- Drive A: Not Ready. Insert a Diskette.\n"});
  for (const Case& c : cases) {
    Outcome r = run_tarn({"a"}, c.env);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_TRUE(r.texts.empty()) << c.what << ": no graphics";
  }
}

TEST(TarnRun, OtherDrives) {
  // C: is the root file system; "c:\" names it.
  Outcome c = run_tarn({"c:\\"});
  ASSERT_EQ(c.code, 0) << c.out;
  EXPECT_EQ(c.at_y(40), "Drive C:");
  EXPECT_TRUE(number_then(c.at_y(80), " Bytes Available,")) << c.at_y(80);
  EXPECT_TRUE(number_then(c.at_y(115), " Total Size.")) << c.at_y(115);
  EXPECT_TRUE(c.has("Hard Drive."));
  EXPECT_EQ(c.at_y(45), "");
  for (const Text& t : c.texts) EXPECT_EQ(t.text.rfind("Volume Name", 0), std::string::npos);

  // A FAT16 image on D: a hard drive, with its 64-bit byte counts.
  std::string hard = make_image("rhard.img", 20480, "", 1000000);
  Outcome d = run_tarn({"D"}, {{"PC_DRIVE_D", hard}});
  ASSERT_EQ(d.code, 0) << d.out;
  EXPECT_EQ(d.at_y(40), "Drive D:");
  EXPECT_TRUE(d.has("Hard Drive."));

  // A diskette image on a letter other than A or B: its type, no sector read,
  // no volume line.
  Outcome e = run_tarn({"e"}, {{"PC_DRIVE_E", make_image("re.img", 1440, "LABEL")}});
  ASSERT_EQ(e.code, 0) << e.out;
  EXPECT_EQ(e.at_y(40), "Drive E:");
  EXPECT_EQ(e.at_y(45), "1.44meg Diskette.");
  for (const Text& t : e.texts) EXPECT_EQ(t.text.rfind("Volume Name", 0), std::string::npos);

  // A directory on A: no sectors to test, so DOS's view: a hard drive with
  // an empty volume name.
  Outcome a = run_tarn({"a"}, {{"PC_DRIVE_A", scratch().string()}});
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_TRUE(a.has("Hard Drive."));
  EXPECT_TRUE(a.has("Volume Name = "));
}

TEST(TarnRun, ScreenFurnitureAndTheKeyWait) {
  Outcome r = run_tarn({"a"}, {{"PC_DRIVE_A", make_image("rf.img", 1440)}});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.has("DISK FREE SPACE"));
  EXPECT_TRUE(r.has("PRESS ANY KEY"));
  // The exit prompt twice: on the lower panel in light blue, then on the upper
  // one in yellow, both at x MAXX - 160.
  auto exits = r.find("PRESS ANY KEY to EXIT");
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].x, 479);
  EXPECT_EQ(exits[0].y, 450);
  EXPECT_EQ(exits[0].colour, 9);
  EXPECT_EQ(exits[1].x, 479);
  EXPECT_EQ(exits[1].y, 10);
  EXPECT_EQ(exits[1].colour, 14);
  // No key: the run ends waiting for one.
  Outcome waiting = run_tarn({"a"}, {{"PC_DRIVE_A", make_image("rw.img", 1440)}}, "<wait:1>");
  EXPECT_EQ(waiting.code, 124);
  EXPECT_EQ(waiting.find("PRESS ANY KEY to EXIT").size(), 2u);
}

// A click ends TARN as a key does; movement and the wheel do not.
TEST(TarnRun, AClickEndsItAsAKeyDoes) {
  Outcome clicked = run_tarn({"a"}, {{"PC_DRIVE_A", make_image("rc.img", 1440)}},
                             "<move:10,10><wheel:up><click:320,240>");
  EXPECT_EQ(clicked.code, 0) << clicked.out;
  EXPECT_EQ(clicked.find("PRESS ANY KEY to EXIT").size(), 2u);
  Outcome moved = run_tarn({"a"}, {{"PC_DRIVE_A", make_image("rm.img", 1440)}},
                           "<move:10,10><move:300,200><wheel:down>");
  EXPECT_EQ(moved.code, 124) << moved.out;
}

TEST(TarnRun, GraphicsThatCannotStart) {
  Outcome r = run_tarn({"a"}, {{"PC_DRIVE_A", make_image("rg.img", 1440)},
                               {"PC_DISPLAY", "window"},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"SDL_VIDEODRIVER", "offscreen-none"}});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\n Graphics error: Graphics hardware not detected\n");
}

TEST(TarnRun, SameStarFieldEveryRun) {
  std::string img = make_image("rs.img", 1440, "STARS");
  std::vector<std::string> shots[2];
  for (int run = 0; run < 2; ++run) {
    fs::path dir = scratch() / ("shots" + std::to_string(run));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Outcome r = run_tarn({"a"}, {{"PC_DRIVE_A", img}, {"PC_SNAPSHOTS", dir.string()}});
    ASSERT_EQ(r.code, 0);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      shots[run].push_back(std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  ASSERT_FALSE(shots[0].empty());
  EXPECT_EQ(shots[0], shots[1]);
}

TEST(TarnRun, ScreenTextsInTheirOrderPlacesAndStyles) {
  // Font 1 is the triplex font, 2 the small one; scales are width, height.
  const std::string S1 = "2 4/3,2/1", S2 = "1 6/6,1/1", S3 = "2 8/7,4/3", S4 = "2 6/5,3/2";
  struct Want {
    std::string text;  // "" for a credit line of free wording
    int x, y, colour;
    std::string style;
    bool centred;
  };
  const Want want[] = {
      {"DISK FREE SPACE", 319, 5, 11, S1, true},
      {"Drive A:", 15, 40, 11, S2, false},
      {"1457664 Bytes Available,", 319, 80, 15, S2, true},
      {"1457664 Total Size.", 319, 115, 15, S2, true},
      {" ", 319, 180, 7, S1, true},
      {"The diskette is empty.", 319, 155, 7, S1, true},
      {"PRESS ANY KEY", 319, 205, 11, S3, true},
      {"1.44meg Diskette.", 319, 45, 7, S1, true},
      {"Volume Name = ORDER      ", 319, 25, 15, S1, true},
      {"", 319, 365, 15, S1, true},  // the about panel on page 1
      {"", 520, 360, 11, S3, false},
      {"", 319, 362, 7, S1, true},
      {"", 319, 385, 7, S2, true},
      {"", 319, 425, 7, S1, true},
      {"", 319, 447, 7, S1, true},
      {"PRESS ANY KEY to EXIT", 479, 450, 9, S4, false},
      {"PRESS ANY KEY to EXIT", 479, 10, 14, S4, false},
  };
  Outcome r = run_tarn({"a"}, {{"PC_DRIVE_A", make_image("order.img", 1440, "ORDER")}});
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(r.texts.size(), std::size(want));
  for (size_t n = 0; n < std::size(want); ++n) {
    const Text& t = r.texts[n];
    const Want& w = want[n];
    SCOPED_TRACE("text " + std::to_string(n) + ": " + t.text);
    if (!w.text.empty()) {
      EXPECT_EQ(t.text, w.text);
    }
    EXPECT_EQ(t.x, w.x);
    EXPECT_EQ(t.y, w.y);
    EXPECT_EQ(t.colour, w.colour);
    EXPECT_EQ(t.font + " " + t.scale, w.style);
    EXPECT_EQ(t.just, w.centred ? "1,2" : "0,2");
  }
  // The about panel's line begins with its title.
  EXPECT_EQ(r.texts[9].text.rfind("TARN -- Disk Free Space.  ", 0), 0u) << r.texts[9].text;
}
