#include "results/shift_jis.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "os/compiler.h"
#include "paths/ascii_run.h"

namespace quelp {
namespace {

#include "results/shift_jis_table.inc"

// After a field's leading ASCII run, units are taken eight at a time: a
// block that is all ASCII starts a run for the shared copier, any other is
// looked up unit by unit, ASCII included, so that the short runs between
// kana and kanji (a separator, an extension) cost no more than a kanji.
constexpr std::size_t kBlock = 8;
constexpr auto kBlockUnits = std::make_index_sequence<kBlock>();

// Writes a form from the table at `cursor` and steps past it. Both bytes
// are stored even for a one-byte form: the second is the next form's to
// overwrite, and it lies within the two bytes of output each unit has.
inline void put(std::uint16_t form, char*& cursor) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(cursor, &form, 2);
  } else {
    cursor[0] = static_cast<char>(form & 0xFF);
    cursor[1] = static_cast<char>(form >> 8);
  }
  cursor += form > 0xFF ? 2 : 1;
}

template <std::size_t... kIndex>
bool block_is_ascii(const char16_t* unit, std::index_sequence<kIndex...>) {
#if QUELP_HAVE_SSE2
  static_assert(kBlock == ascii_run::kBlock);
  return ascii_run::block_is_ascii(ascii_run::load_block(unit));
#else
  return (unit[kIndex] | ...) < 0x80;
#endif
}

// A block whose units all have a form, with no branch per unit; false,
// with nothing written, when one of them has none (or is U+0000).
template <std::size_t... kIndex>
bool put_block(const char16_t* unit, char*& cursor,
               std::index_sequence<kIndex...>) {
  const std::uint16_t forms[] = {kShiftJisForms[unit[kIndex]]...};
  if (((forms[kIndex] == 0) | ...)) return false;
  (put(forms[kIndex], cursor), ...);
  return true;
}

// Units one at a time; false at the first that has no form.
bool put_units(const char16_t* unit, const char16_t* end, char*& cursor) {
  for (; unit != end; ++unit) {
    const std::uint16_t form = kShiftJisForms[*unit];
    if (form == 0 && *unit != 0) return false;
    put(form, cursor);
  }
  return true;
}

// The ASCII run at `unit`, by the copier that UTF-8 lines use; false when
// it stops at a CR or an LF, the only units below 0x80 that end a run.
template <bool kFront = false>
bool copy_ascii_run(const char16_t*& unit, const char16_t* end, char*& cursor) {
  // The copier writes a byte per unit: the cursor follows from where the
  // run stops rather than from the copier's own, which waits on its store.
  char* run_out = cursor;
  const char16_t* const run_end =
      ascii_run::copy_plain_run<true, kFront>(unit, end, run_out);
  cursor += run_end - unit;
  unit = run_end;
  return unit == end || *unit >= 0x80;
}

}  // namespace

std::size_t encode_shift_jis_field(std::u16string_view text,
                                   char* out) noexcept {
  const char16_t* unit = text.data();
  const char16_t* const end = unit + text.size();
  char* cursor = out;
  // Most fields start with ASCII (a path's drive and first folders), many
  // are nothing else.
  if (!copy_ascii_run<true>(unit, end, cursor)) return kShiftJisUnmappable;
  while (static_cast<std::size_t>(end - unit) >= kBlock) {
    if (block_is_ascii(unit, kBlockUnits)) {
      if (!copy_ascii_run(unit, end, cursor)) return kShiftJisUnmappable;
      continue;
    }
    if (!put_block(unit, cursor, kBlockUnits) &&
        !put_units(unit, unit + kBlock, cursor)) {
      return kShiftJisUnmappable;
    }
    unit += kBlock;
  }
  if (!put_units(unit, end, cursor)) return kShiftJisUnmappable;
  return static_cast<std::size_t>(cursor - out);
}

}  // namespace quelp
