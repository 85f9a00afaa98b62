// Picture files from outside: the input is a picture in the game folder,
// named PLIM_DAT.001 or, when the input's first byte is 0xFF, PLIM_DAT.
// with the next three bytes as its extension (any byte a host file name may
// hold but a line end, separators of DOS included); the rest is the file. The picture
// dialog lists it, View draws it (rows onto the hidden page) and
// Save exports it, while a counting sink sees the rows decode_picture
// delivers. Findings: rows out of order or more than 240 of them, a TGA that
// is not the 786 header and palette bytes followed by exactly the delivered
// rows (the rows never delivered written as colour 0), a TGA anywhere but in
// the current folder or named other than PLIM*.TGA, any other file written,
// or a far block left behind.
#include <unistd.h>

#include <cstring>
#include <string>

#include "editor/editor.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/pc/bios.h"
#include "platform/pc/dosmem.h"
#include "editor/session.h"

namespace {

std::string root, game;
std::string delivered;     // the rows the counting sink saw, in order
int16_t last_row;
bool rows_in_order;

void counting_sink(int16_t row, const uint8_t* pixels) {
  if (row != last_row - 1) rows_in_order = false;
  last_row = row;
  delivered.append(reinterpret_cast<const char*>(pixels), 320);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = fuzzsupport::scratch();
  game = root + "/game";
  fuzzsupport::make_dir(game);
  fuzzsupport::make_dir(root + "/plimgfx");
  std::string palette;
  if (!fuzzsupport::read_file(std::string(PLIM_SOURCE_DIR) + "/plimgfx/plim.pal", &palette))
    fuzzsupport::fail("cannot read the palette");
  fuzzsupport::write_file(root + "/plimgfx/plim.pal", reinterpret_cast<const uint8_t*>(palette.data()),
                          palette.size());
  if (chdir(root.c_str()) != 0) fuzzsupport::fail("cannot enter the scratch folder");
  game_dir = game.c_str();
  fuzzsupport::power_on();
  fuzzsupport::load_real_font();
  return 0;
}

// The picture's name in the game folder.
std::string picture_name(const uint8_t*& data, size_t& size) {
  if (size < 4 || data[0] != 0xFF) return "PLIM_DAT.001";
  std::string name = "PLIM_DAT.";
  for (int i = 1; i <= 3; ++i)
    if (data[i] != 0 && data[i] != '/' && data[i] != '\n') name += char(data[i]);
  data += 4;
  size -= 4;
  return name == "PLIM_DAT." ? "PLIM_DAT" : name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  dos_mem_reset();
  bios_kbd_reset();
  fuzzsupport::clear_dir(game);
  for (const std::string& name : fuzzsupport::list_lines(fuzzsupport::list_tree(root)))
    if (name.rfind("game/", 0) != 0 && name.rfind("plimgfx/", 0) != 0) unlink((root + "/" + name).c_str());
  std::string name = picture_name(data, size);
  fuzzsupport::write_file(game + "/" + name, data, size);

  require(layout_dialog(&pictures_dialog) == 0, "the picture dialog did not open");
  draw_dialog(&pictures_dialog);
  if (name != "PLIM_DAT.001") {
    // Names that DOS could never have given are not listed; others may not
    // open as the file they name. Both roads must stay inside the folder.
    bios_kbd_push(KEY_ENTER);
    require(view_picture() == 0, "view_picture failed");
    require(save_picture_tga() == 0, "save_picture_tga failed");
    close_dialog(&pictures_dialog);
    require(dos_mem_used_blocks() == 0, "closing the picture dialog left a far block");
    std::string tree = fuzzsupport::list_tree(root);
    for (const std::string& file : fuzzsupport::list_lines(tree)) {
      if (file.rfind("game/", 0) == 0 || file == "plimgfx/plim.pal") continue;
      require(file.find('/') == std::string::npos && file.rfind("PLIM", 0) == 0 &&
                  file.size() >= 8 && file.compare(file.size() - 4, 4, ".TGA") == 0,
              "a file other than PLIM*.TGA was written", tree);
      std::string tga;
      require(fuzzsupport::read_file(root + "/" + file, &tga) && tga.size() == 786 + 240 * 320,
              "the TGA is not 77,586 bytes");
    }
    return 0;
  }

  delivered.clear();
  last_row = 240;
  rows_in_order = true;
  require(decode_picture(counting_sink) == 0, "decode_picture failed on a readable file");
  require(rows_in_order, "rows were not delivered from 239 down, one by one");
  require(delivered.size() <= 240 * 320, "more than 240 rows were delivered");
  require(dos_mem_used_blocks() == 2, "decoding left a far block");

  bios_kbd_push(KEY_ENTER);
  require(view_picture() == 0, "view_picture failed");
  require(save_picture_tga() == 0, "save_picture_tga failed");

  std::string tga;
  require(fuzzsupport::read_file(root + "/PLIM001.TGA", &tga), "Save wrote no PLIM001.TGA");
  require(tga.size() == 786 + 240 * 320, "the TGA is not 77,586 bytes");
  require(std::memcmp(tga.data() + 786, delivered.data(), delivered.size()) == 0,
          "the TGA's rows are not the delivered rows");
  for (size_t i = 786 + delivered.size(); i < tga.size(); ++i)
    require(tga[i] == 0, "a row never delivered is not colour 0 in the TGA");

  close_dialog(&pictures_dialog);
  require(dos_mem_used_blocks() == 0, "closing the picture dialog left a far block");
  require(fuzzsupport::list_tree(root) == "PLIM001.TGA\ngame/PLIM_DAT.001\nplimgfx/plim.pal\n",
          "a file was written besides PLIM001.TGA", fuzzsupport::list_tree(root));
  return 0;
}
