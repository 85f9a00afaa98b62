// The sound archive from outside: PLIM.SND in a game folder holds the input;
// the sound dialog is set up (its directory read), drawn, and entries are
// extracted into a working folder five levels below the scratch folder, so
// that a stored name with ".." or a root in it could only land inside it.
// Findings: any file written anywhere but the working folder, a file under
// another name than the stored name's last component, an output that is not
// the stored bytes, a changed archive, or a far block left after the close.
#include <unistd.h>

#include <cstring>
#include <string>

#include "editor/editor.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/pc/dosmem.h"
#include "editor/session.h"
#include "tests/support/bytes.h"

namespace {

constexpr size_t ENTRY = 25;
std::string root, game, work;
const char* const WORK_BELOW_ROOT = "d1/d2/d3/d4/d5/out";

Selector& sound_list() { return *static_cast<Selector*>(sounds_dialog.widgets[2].data); }

// The stored name as the program should write it: up to its zero byte (or
// the field's end), after its last '\', '/' or ':'.
std::string final_component(const uint8_t* field) {
  std::string name(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), 13));
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

void check_extract(const uint8_t* data, size_t size, uint16_t item) {
  using fuzzsupport::require;
  fuzzsupport::clear_dir(work);
  sound_list().current = item;
  require(extract_sound() == 0, "extract_sound failed on a readable archive");

  const uint8_t* entry = data + 2 + size_t(item - 1) * ENTRY;
  uint32_t stored_size = plimtest::u32_at(entry, 0), offset = plimtest::u32_at(entry, 8);
  std::string name = final_component(entry + 12);
  std::string tree = fuzzsupport::list_tree(root);
  std::string expected_rest = "game/PLIM.SND\n";
  if (tree == expected_rest) return;   // refused: nothing written anywhere

  std::string written = std::string(WORK_BELOW_ROOT) + "/" + name + "\n";
  require(tree == written + expected_rest || tree == expected_rest + written,
          "a file was written outside the working folder or under another name", tree);
  require(name != "." && name != "..", "a file named . or .. was written");
  require(stored_size <= 65535, "an entry above 65,535 bytes was written");
  require(uint64_t(offset) + stored_size <= size, "an entry past the archive's end was written");
  std::string bytes;
  require(fuzzsupport::read_file(work + "/" + name, &bytes), "the extracted file cannot be read");
  require(bytes.size() == stored_size &&
              std::memcmp(bytes.data(), data + offset, stored_size) == 0,
          "the extracted file is not the stored bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = fuzzsupport::scratch();
  game = root + "/game";
  work = root + "/" + WORK_BELOW_ROOT;
  std::string dir = root;
  for (const char* part : {"d1", "d2", "d3", "d4", "d5", "out"}) fuzzsupport::make_dir(dir += std::string("/") + part);
  fuzzsupport::make_dir(game);
  if (chdir(work.c_str()) != 0) fuzzsupport::fail("cannot enter the working folder");
  game_dir = game.c_str();
  fuzzsupport::power_on();
  fuzzsupport::load_real_font();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  dos_mem_reset();
  fuzzsupport::clear_dir(work);
  fuzzsupport::write_file(game + "/PLIM.SND", data, size);

  require(layout_dialog(&sounds_dialog) == 0, "the sound dialog did not open");
  uint16_t declared = size >= 2 ? plimtest::u16_at(data, 0) : 0;
  size_t complete = size >= 2 ? (size - 2) / ENTRY : 0;
  size_t listed = declared < complete ? declared : complete;
  if (listed > 2621) listed = 2621;
  Selector& list = sound_list();
  require(list.count == listed, "the list does not hold the complete entries");
  require(list.current == (listed ? 1 : 0), "the list does not start at its first entry");
  for (uint16_t i = 0; i < list.count; ++i)
    require(strnlen(list.items[i], 14) <= 13, "a listed name runs past its field");
  draw_dialog(&sounds_dialog);

  if (list.count == 0) {
    require(extract_sound() == 0, "extract_sound failed on an empty list");
    require(fuzzsupport::list_tree(root) == "game/PLIM.SND\n", "an empty list wrote a file");
  } else {
    uint16_t picks[] = {1, 2, 3, list.count};
    for (uint16_t item : picks)
      if (item <= list.count) check_extract(data, size, item);
  }

  close_dialog(&sounds_dialog);
  require(dos_mem_used_blocks() == 0, "closing the sound dialog left a far block");
  std::string archive;
  require(fuzzsupport::read_file(game + "/PLIM.SND", &archive) && archive.size() == size &&
              std::memcmp(archive.data(), data, size) == 0,
          "the archive was changed");
  return 0;
}
