// DOS memory: blocks in 16-byte units from a fixed pool, first fit, running
// out, and refusing blocks it never gave out.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/dosmem.h"

namespace {

class DosMem : public ::testing::Test {
 protected:
  void TearDown() override { dos_mem_reset(); }
};

TEST_F(DosMem, DefaultPoolHoldsAbout400KB) {
  dos_mem_reset();
  EXPECT_EQ(dos_mem_free_paragraphs(), DOS_DEFAULT_POOL / 16);
  void* most = dos_alloc(DOS_DEFAULT_POOL / 16);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(dos_alloc(1), nullptr);
  EXPECT_EQ(dos_free(most), 0);
  // A 64000-byte picture fits six times over, not seven.
  int pictures = 0;
  while (dos_alloc(4000)) ++pictures;
  EXPECT_EQ(pictures, 6);
}

TEST_F(DosMem, BlocksAreWholeParagraphsAndRunOut) {
  dos_mem_reset(1024);  // 64 paragraphs
  auto* a = static_cast<uint8_t*>(dos_alloc(1));
  auto* b = static_cast<uint8_t*>(dos_alloc(3));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(b - a, 16);
  EXPECT_EQ(dos_mem_free_paragraphs(), 60u);
  EXPECT_EQ(dos_alloc(61), nullptr);
  void* c = dos_alloc(60);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(dos_alloc(0), nullptr);  // even nothing needs a paragraph of its own
  EXPECT_EQ(dos_mem_used_blocks(), 3u);

  // The freed hole is found first, and only what fits in it goes there.
  EXPECT_EQ(dos_free(b), 0);
  EXPECT_EQ(dos_alloc(4), nullptr);
  auto* d = static_cast<uint8_t*>(dos_alloc(2));
  EXPECT_EQ(d, b);
  EXPECT_EQ(static_cast<uint8_t*>(dos_alloc(1)), b + 32);
  EXPECT_EQ(dos_mem_free_paragraphs(), 0u);
}

TEST_F(DosMem, FreeRefusesWhatItDidNotGive) {
  dos_mem_reset(1024);
  auto* a = static_cast<uint8_t*>(dos_alloc(2));
  ASSERT_NE(a, nullptr);
  int local = 0;
  EXPECT_EQ(dos_free(nullptr), 9);
  EXPECT_EQ(dos_free(&local), 9);
  EXPECT_EQ(dos_free(a + 16), 9);  // inside a block, not its start
  EXPECT_EQ(dos_free(a + 1), 9);
  EXPECT_EQ(dos_free(a), 0);
  EXPECT_EQ(dos_free(a), 9);       // twice
  EXPECT_EQ(dos_mem_free_paragraphs(), 64u);
}

TEST_F(DosMem, ResetGivesEverythingBack) {
  dos_mem_reset(160);
  ASSERT_NE(dos_alloc(10), nullptr);
  dos_mem_reset(160);
  EXPECT_EQ(dos_mem_used_blocks(), 0u);
  EXPECT_NE(dos_alloc(10), nullptr);
  dos_mem_reset(0);
  EXPECT_EQ(dos_alloc(1), nullptr);
}

}  // namespace
