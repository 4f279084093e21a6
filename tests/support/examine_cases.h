// Objects whose size a search may ask for, made on the in-memory volume and
// for real under Wine, so that both can show that the one-query examination
// gives the facts of the open-and-query chain, errors included.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "walk/examine.h"

namespace quelp::testing {

enum class ExamineShape : std::uint8_t {
  file,            // a file of `size` bytes with `attributes` besides archive
  folder,          // a folder
  held_unshared,   // a file another handle holds with share mode 0
  missing,         // nothing at the path; its folder exists
  missing_folder,  // the path's folder does not exist
  trailing_separator,  // a file, named with a separator after it
  deep,                // a file whose path is longer than MAX_PATH
  relative,            // a file named relative to the current folder
};

struct ExamineCase {
  std::string_view label;
  ExamineShape shape;
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;  // read-only 0x1, hidden 0x2, system 0x4
};

inline constexpr std::array<ExamineCase, 12> kExamineCases = {{
    {"empty_file", ExamineShape::file, 0},
    {"small_file", ExamineShape::file, 5},
    {"one_mib", ExamineShape::file, 1u << 20},
    {"beyond_4_gib", ExamineShape::file, 0x1'4000'0001ULL},
    {"read_only_hidden_system", ExamineShape::file, 7, 0x1 | 0x2 | 0x4},
    {"folder", ExamineShape::folder},
    {"held_unshared", ExamineShape::held_unshared, 9},
    {"missing", ExamineShape::missing},
    {"missing_folder", ExamineShape::missing_folder},
    {"trailing_separator", ExamineShape::trailing_separator, 3},
    {"deep", ExamineShape::deep, 11},
    {"relative", ExamineShape::relative, 13},
}};

// The one-query examination and the chain agree: the same error, or the
// same attributes, size and tag.
inline void expect_same_facts(const os::Result<FileFacts>& quick,
                              const os::Result<FileFacts>& chain) {
  ASSERT_EQ(quick.ok(), chain.ok()) << quick.error() << " " << chain.error();
  if (!quick.ok()) {
    EXPECT_EQ(quick.error(), chain.error());
    return;
  }
  EXPECT_EQ(quick->attributes, chain->attributes);
  EXPECT_EQ(quick->size, chain->size);
  EXPECT_EQ(quick->reparse_tag, chain->reparse_tag);
}

}  // namespace quelp::testing
