// The golden comparison itself: a match passes, a difference fails and leaves
// what was drawn under the build tree, and the update mode rewrites only a
// reference that differs and fails in every case, so that a run which
// rewrites references can never pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A 4 x 2 picture whose pixels all differ, and the same with one pixel changed.
std::vector<uint8_t> picture(bool changed) {
  std::vector<uint8_t> rgb(4 * 2 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 11);
  if (changed) rgb[3 * 5 + 1] ^= 0x40;
  return rgb;
}

// Sets the mode for a scope, whatever the run was started with.
class UpdateMode {
 public:
  explicit UpdateMode(bool on) {
    const char* was = std::getenv("PLIM_UPDATE_GOLDEN");
    had_ = was != nullptr;
    if (had_) was_ = was;
    if (on) setenv("PLIM_UPDATE_GOLDEN", "1", 1);
    else unsetenv("PLIM_UPDATE_GOLDEN");
  }
  ~UpdateMode() {
    if (had_) setenv("PLIM_UPDATE_GOLDEN", was_.c_str(), 1);
    else unsetenv("PLIM_UPDATE_GOLDEN");
  }

 private:
  bool had_ = false;
  std::string was_;
};

TEST(Golden, OnlyAMatchOutsideUpdateModePasses) {
  struct Case {
    const char* name;
    bool reference_exists;
    bool drawn_differs;
    bool update;
    bool passes;
    const char* message;          // part of the failure message
    bool reference_now_drawn;     // the reference holds the drawn picture afterwards
    bool actual_written;
  };
  const Case cases[] = {
      {"match", true, false, false, true, "", false, false},
      {"difference", true, true, false, false, "1 pixels differ", false, true},
      {"no reference", false, false, false, false, "cannot read reference", false, true},
      {"update a difference", true, true, true, false, "; look at it, commit it, run again", true, false},
      {"update a missing one", false, false, true, false, "; look at it, commit it, run again", true, false},
      {"update a match", true, false, true, false, "already matches", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plimtest::TempDir dir;
    fs::path reference = dir / "look.png";
    const fs::path actual = fs::path(PLIM_BINARY_DIR) / "golden-actual" / "look-ACTUAL.png";
    std::vector<uint8_t> kept = picture(false), drawn = picture(c.drawn_differs);
    if (c.reference_exists) {
      ASSERT_TRUE(plimtest::write_png_rgb(reference.string(), kept.data(), 4, 2));
    }
    std::string before = plimtest::read_file(reference);
    std::error_code ec;
    fs::remove(actual, ec);

    ::testing::AssertionResult result = [&] {
      UpdateMode mode(c.update);
      return plimtest::rgb_matches_golden(drawn.data(), 4, 2, reference.string());
    }();

    EXPECT_EQ(bool(result), c.passes) << result.message();
    EXPECT_NE(std::string(result.message()).find(c.message), std::string::npos) << result.message();
    UpdateMode off(false);
    if (c.reference_now_drawn) {
      EXPECT_EQ(std::string(result.message()).rfind("rewrote ", 0), 0u) << result.message();
      EXPECT_TRUE(plimtest::rgb_matches_golden(drawn.data(), 4, 2, reference.string()))
          << "the rewritten reference passes the next run";
    } else {
      EXPECT_EQ(plimtest::read_file(reference), before) << "the reference is left byte for byte";
    }
    EXPECT_EQ(fs::exists(actual), c.actual_written);
    EXPECT_FALSE(fs::exists(dir / "look-ACTUAL.png")) << "nothing is written beside the reference";
    fs::remove(actual, ec);
  }
}

TEST(Golden, AMatchClearsAnEarlierActualPicture) {
  UpdateMode off(false);
  plimtest::TempDir dir;
  fs::path reference = dir / "again.png";
  const fs::path actual = fs::path(PLIM_BINARY_DIR) / "golden-actual" / "again-ACTUAL.png";
  std::vector<uint8_t> kept = picture(false), changed = picture(true);
  ASSERT_TRUE(plimtest::write_png_rgb(reference.string(), kept.data(), 4, 2));
  EXPECT_FALSE(plimtest::rgb_matches_golden(changed.data(), 4, 2, reference.string()));
  EXPECT_TRUE(fs::exists(actual));
  EXPECT_TRUE(plimtest::rgb_matches_golden(kept.data(), 4, 2, reference.string()));
  EXPECT_FALSE(fs::exists(actual)) << "a stale picture would mislead whoever looks";
}

}  // namespace
