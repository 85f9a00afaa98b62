// A scratch folder of a test's or a benchmark's own, under $TMPDIR (or /tmp),
// removed with everything in it at the end of its scope. It needs no
// GoogleTest, so the benchmarks use it as the tests do; link `plim_tempdir`
// (`plim_testsupport` brings it).
//
//   plimtest::TempDir dir;
//   std::ofstream(dir / "GAME.SAV", std::ios::binary) << bytes;
//   dir.keep();   // leave it in place, for a failure to be looked at
#pragma once
#include <filesystem>

namespace plimtest {

namespace fs = std::filesystem;

class TempDir {
 public:
  // A folder that cannot be made ends the program with a message: a test
  // that went on would write its files wherever it happens to be.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  operator const fs::path&() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

}  // namespace plimtest
