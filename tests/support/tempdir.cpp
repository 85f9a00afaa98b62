// The scratch folder: mkdtemp under $TMPDIR, and a removal that first gives
// back the write access a test took away on purpose.
#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace plimtest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/plimtest-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) {
    std::perror(("cannot make a temporary directory under " + templ).c_str());
    std::abort();
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  if (keep_) return;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

}  // namespace plimtest
