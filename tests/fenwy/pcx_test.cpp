// PCX pictures and far memory: the size limits, scan lines with padding and
// with runs that cross their end, the palette, damaged files and headers,
// pictures written by a real tool, and the units that far_alloc reserves.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/dosmem.h"
#include "tests/fenwy/gfx_fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PCX file put together field by field, so that a test can write any header.
struct Pcx {
  uint16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  uint16_t bytes_per_line = 0;
  Bytes body;   // everything after the header: codes, mark, palette

  Bytes bytes() const {
    Bytes out(128, 0);
    out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8, out[65] = 1;
    const std::pair<size_t, uint16_t> fields[] = {
        {4, x_min}, {6, y_min}, {8, x_max}, {10, y_max}, {66, bytes_per_line}};
    for (auto [at, value] : fields) plimtest::put_word(out, at, value);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

Pcx picture(uint16_t width, uint16_t height, uint16_t bytes_per_line, Bytes codes) {
  Pcx p;
  p.x_max = static_cast<uint16_t>(width - 1);
  p.y_max = static_cast<uint16_t>(height - 1);
  p.bytes_per_line = bytes_per_line;
  p.body = std::move(codes);
  return p;
}

// Palette bytes whose 6-bit results differ from entry to entry.
Bytes test_palette8() {
  Bytes p(768);
  for (size_t i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i * 5 + 1);
  return p;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

class PcxTest : public gfx_test::Gfx {
 protected:
  void SetUp() override {
    Gfx::SetUp();
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::memset(&image, 0, sizeof image);
  }
  void TearDown() override { std::filesystem::current_path(old_dir); }

  ErrorCode load(const Bytes& file) {
    std::ofstream(dir / "PIC.PCX", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return load_pcx("PIC.PCX", &image);
  }
  Bytes pixels() const {
    return image.pixels ? Bytes(image.pixels, image.pixels + image.width * image.height) : Bytes{};
  }
  Bytes palette() const { return Bytes(image.palette, image.palette + 768); }

  plimtest::TempDir dir;
  std::filesystem::path old_dir;
  Image image;
};

// ---- decoding ----------------------------------------------------------------

struct DecodeCase {
  const char* name;
  Pcx file;
  uint16_t width, height;
  Bytes pixels;
  Bytes palette;   // 6-bit, 768 bytes
};

Bytes shifted(const Bytes& palette8) {
  Bytes out(768, 0);
  for (size_t i = 0; i < 768 && i < palette8.size(); ++i) out[i] = palette8[i] >> 2;
  return out;
}

std::vector<DecodeCase> decode_cases() {
  std::vector<DecodeCase> cases;
  const Bytes pal8 = test_palette8();
  Bytes mark_and_palette{12};
  append(mark_and_palette, pal8);

  {  // Each line carries one byte more than the width; it is dropped.
    Bytes codes{1, 2, 3, 99, 4, 5, 6, 98};
    append(codes, mark_and_palette);
    cases.push_back({"odd_width_drops_the_pad_byte", picture(3, 2, 4, codes), 3, 2,
                     {1, 2, 3, 4, 5, 6}, shifted(pal8)});
  }
  {  // A run of 6 in a 4-byte line: the line ends with the run, the next
     // line starts at the code after it.
    Bytes codes{0xC6, 7, 8, 9, 10, 11};
    append(codes, mark_and_palette);
    cases.push_back({"run_across_the_line_end", picture(4, 2, 4, codes), 4, 2,
                     {7, 7, 7, 7, 8, 9, 10, 11}, shifted(pal8)});
  }
  {  // Runs of 0 give nothing; a literal 12 in the picture is a pixel, and
     // the palette search starts after the last line and skips other bytes.
    Bytes codes{0xC0, 55, 12, 0xC2, 200, 12, 0xC1, 12, 40, 41};
    append(codes, mark_and_palette);
    cases.push_back({"zero_runs_and_a_pixel_of_12", picture(5, 1, 5, codes), 5, 1,
                     {12, 200, 200, 12, 12}, shifted(pal8)});
  }
  {  // 255, 252 and 3 become 63, 63 and 0; entry k sits at 3k..3k+2.
    Bytes pal = pal8;
    pal[0] = 255, pal[1] = 252, pal[2] = 3;
    pal[765] = 3, pal[766] = 252, pal[767] = 255;
    Bytes codes{9, 12};
    append(codes, pal);
    Bytes want = shifted(pal);
    want[0] = 63, want[1] = 63, want[2] = 0, want[765] = 0, want[766] = 63, want[767] = 63;
    cases.push_back({"palette_bytes_to_6_bits", picture(1, 1, 1, codes), 1, 1, {9}, want});
  }
  {  // A window away from the origin.
    Pcx p = picture(2, 2, 2, {1, 2, 3, 4, 12});
    p.x_min = 100, p.x_max = 101, p.y_min = 7, p.y_max = 8;
    cases.push_back({"window_not_at_origin", p, 2, 2, {1, 2, 3, 4}, Bytes(768, 0)});
  }
  // Data that ends early: the pixels and palette bytes it does not deliver are 0.
  cases.push_back({"image_data_ends_mid_line", picture(3, 2, 3, {5, 6, 7, 8}), 3, 2,
                   {5, 6, 7, 8, 0, 0}, Bytes(768, 0)});
  cases.push_back({"run_without_its_value_byte", picture(3, 1, 3, {5, 0xC3}), 3, 1,
                   {5, 0, 0}, Bytes(768, 0)});
  cases.push_back({"no_palette_mark", picture(2, 1, 2, {5, 6, 7, 8, 9}), 2, 1, {5, 6},
                   Bytes(768, 0)});
  {
    Bytes codes{5, 12, 40, 80, 120, 160};
    Bytes want(768, 0);
    want[0] = 10, want[1] = 20, want[2] = 30, want[3] = 40;
    cases.push_back({"palette_cut_short", picture(1, 1, 1, codes), 1, 1, {5}, want});
  }
  return cases;
}

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public PcxTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, Loads) {
  const DecodeCase& c = GetParam();
  std::memset(image.palette, 0xAA, sizeof image.palette);
  ASSERT_EQ(load(c.file.bytes()), 0);
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(pixels(), c.pixels);
  EXPECT_EQ(palette(), c.palette);
  EXPECT_EQ(dos_mem_used_blocks(), 1u) << "only the pixel block stays";
  far_free(image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeTest, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sizes and refusals ---------------------------------------------------------

TEST_F(PcxTest, FileOf64000BytesLoadsAndOneByteMoreIsRefused) {
  Bytes codes{1, 2, 3, 4, 12};
  append(codes, test_palette8());
  Pcx p = picture(2, 2, 2, codes);
  p.body.resize(64000 - 128, 0);   // zeros after the palette are never read
  ASSERT_EQ(load(p.bytes()), 0);
  EXPECT_EQ(pixels(), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(palette(), shifted(test_palette8()));
  far_free(image.pixels);

  // Too long a file leaves the Image as it was.
  p.body.push_back(0);
  uint8_t marker = 0;
  image.pixels = &marker;
  image.width = 77;
  EXPECT_EQ(load(p.bytes()), ERR_FILE);
  EXPECT_EQ(image.pixels, &marker);
  EXPECT_EQ(image.width, 77);
  EXPECT_EQ(dos_mem_used_blocks(), 0u);
}

TEST_F(PcxTest, RefusedFilesLeaveNoPictureAndNoBlock) {
  struct Case {
    const char* name;
    Bytes file;
  };
  auto header = [](uint16_t x_min, uint16_t y_min, uint16_t x_max, uint16_t y_max, uint16_t bpl) {
    Pcx p;
    p.x_min = x_min, p.y_min = y_min, p.x_max = x_max, p.y_max = y_max, p.bytes_per_line = bpl;
    p.body = {0xFF, 1, 0xFF, 1, 12};
    return p.bytes();
  };
  const Bytes good = header(0, 0, 1, 1, 2);
  ASSERT_EQ(load(good), 0);
  far_free(image.pixels);
  const Case cases[] = {
      {"empty_file", {}},
      {"header_of_127_bytes", Bytes(good.begin(), good.begin() + 127)},
      {"x_max_below_x_min", header(5, 0, 4, 0, 8)},
      {"y_max_below_y_min", header(0, 9, 0, 3, 8)},
      {"window_of_65536_columns", header(0, 0, 65535, 0, 65535)},
      {"65536_pixels", header(0, 0, 255, 255, 256)},
      {"bytes_per_line_below_width", header(0, 0, 9, 0, 9)},
  };
  for (const Case& c : cases) {
    uint8_t marker = 0;
    image.pixels = &marker;
    EXPECT_EQ(load(c.file), ERR_FILE) << c.name;
    EXPECT_EQ(image.pixels, nullptr) << c.name;
    EXPECT_EQ(dos_mem_used_blocks(), 0u) << c.name;
  }
  EXPECT_EQ(load_pcx("NOSUCH.PCX", &image), 2);
}

TEST_F(PcxTest, PictureOf65535PixelsLoads) {
  // 255 x 257 = 65,535, each line a run of 63, 63, 63, 63, 3 of its row's colour.
  Bytes codes;
  for (int y = 0; y < 257; ++y)
    append(codes, {0xFF, uint8_t(y), 0xFF, uint8_t(y), 0xFF, uint8_t(y), 0xFF, uint8_t(y), 0xC3,
                   uint8_t(y)});
  codes.push_back(12);
  append(codes, test_palette8());
  ASSERT_EQ(load(picture(255, 257, 255, codes).bytes()), 0);
  ASSERT_EQ(image.width * image.height, 65535);
  Bytes want;
  for (int y = 0; y < 257; ++y) want.insert(want.end(), 255, uint8_t(y));
  EXPECT_EQ(pixels(), want);
  EXPECT_EQ(palette(), shifted(test_palette8()));
  far_free(image.pixels);
}

TEST_F(PcxTest, NoMemoryForEitherBlockFailsAndGivesEverythingBack) {
  Bytes codes{1, 2, 3, 4, 12};
  append(codes, test_palette8());
  Bytes file = picture(40, 40, 40, codes).bytes();   // 1,600 pixels, a 901-byte file
  struct Case {
    const char* name;
    uint32_t pool;
  };
  const Case cases[] = {
      {"no_room_for_pixels", 1600},
      {"room_for_pixels_only", (1600 / 16 + 1) * 16 + 800},
  };
  for (const Case& c : cases) {
    dos_mem_reset(c.pool);
    EXPECT_EQ(load(file), 2) << c.name;
    EXPECT_EQ(image.pixels, nullptr) << c.name;
    EXPECT_EQ(dos_mem_used_blocks(), 0u) << c.name;
  }
  dos_mem_reset((1600 / 16 + 1) * 16 + (901 / 16 + 1) * 16);
  EXPECT_EQ(load(file), 0) << "exactly enough";
}

// ---- pictures from a real tool --------------------------------------------------

// Reads the plain (P3) PPM that a fixture was made from.
bool read_ppm(const std::filesystem::path& path, int* width, int* height, Bytes* rgb) {
  std::ifstream in(path);
  std::string magic, line;
  std::getline(in, magic);
  if (magic != "P3") return false;
  std::stringstream rest;
  while (std::getline(in, line))
    if (line.empty() || line[0] != '#') rest << line << '\n';
  int max = 0;
  rest >> *width >> *height >> max;
  rgb->clear();
  for (int v; rest >> v;) rgb->push_back(static_cast<uint8_t>(v));
  return max == 255 && rgb->size() == size_t(*width) * size_t(*height) * 3;
}

TEST_F(PcxTest, FilesWrittenByARealToolLoadExactly) {
  for (const char* name : {"odd7x5", "runs101x9"}) {
    std::filesystem::path base = plimtest::source_path("tests/data/pcx") / name;
    int width = 0, height = 0;
    Bytes rgb;
    ASSERT_TRUE(read_ppm(base.string() + ".ppm", &width, &height, &rgb)) << name;
    std::filesystem::copy_file(base.string() + ".pcx", dir / "PIC.PCX");
    ASSERT_EQ(load_pcx("PIC.PCX", &image), 0) << name;
    std::filesystem::remove(dir / "PIC.PCX");
    ASSERT_EQ(image.width, width) << name;
    ASSERT_EQ(image.height, height) << name;
    // The tool numbers the colours its own way: every pixel's palette entry
    // must be its colour in 6 bits.
    for (int i = 0; i < width * height; ++i) {
      const uint8_t* entry = image.palette + 3 * image.pixels[i];
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(entry[k], rgb[size_t(i) * 3 + k] >> 2) << name << " pixel " << i << " channel " << k;
    }
    far_free(image.pixels);
  }
}

// ---- far memory ---------------------------------------------------------------

TEST(FarMemory, ReservesOneUnitMoreThanTheQuotient) {
  struct Case {
    uint32_t bytes, units;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {15, 1}, {16, 2}, {64000, 4001}, {65535, 4096}};
  headless::install();
  for (const Case& c : cases) {
    uint32_t before = dos_mem_free_paragraphs();
    FarBlock block = far_alloc(c.bytes);
    ASSERT_NE(block, nullptr) << c.bytes;
    EXPECT_EQ(before - dos_mem_free_paragraphs(), c.units) << c.bytes;
    EXPECT_EQ(far_free(block), 0);
    EXPECT_EQ(dos_mem_free_paragraphs(), before);
  }
}

TEST(FarMemory, ExhaustionGivesNullUntilABlockIsGivenBack) {
  headless::install();
  dos_mem_reset(4001 * 16);
  FarBlock all = far_alloc(64000);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(far_alloc(0), nullptr);
  EXPECT_EQ(far_free(all), 0);
  EXPECT_NE(far_free(all), 0) << "a block given back twice is refused";
  FarBlock again = far_alloc(0);
  EXPECT_NE(again, nullptr);
  far_free(again);
}

}  // namespace
