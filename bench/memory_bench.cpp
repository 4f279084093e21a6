// Peak heap of a walk over the in-memory volume, counted by a replacement
// of the global allocation functions. Only what the walk allocates counts:
// the volume's own work inside each seam call is left out.
//
//   quelp_memory_bench OUT_TSV
//
// Writes one line per case: case, entries, largest listing, depth, UTF-16
// bytes of all names, peak bytes of the walk, peak bytes of a whole search.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "quelp.h"
#include "search/search.h"
#include "support/counting_heap.h"
#include "support/fake_volume.h"
#include "support/forwarding_os.h"
#include "support/walk_start.h"
#include "walk/dir_walk.h"
#include "walk/walk_policy.h"

namespace {

using quelp::testing::FakeVolume;
using quelp::testing::heap_counter;

// The volume's own work inside each seam call is left out.
using UncountedOs =
    quelp::testing::ForwardingOs<quelp::testing::UncountedScope>;

struct Shape {
  std::uint64_t entries = 0;
  std::uint64_t largest_listing = 0;
  std::uint64_t depth = 0;
  std::uint64_t name_bytes = 0;  // UTF-16 bytes of every name
};

class NameMaker {
 public:
  explicit NameMaker(std::uint32_t seed) : random_(seed) {}
  // 5 to 40 characters; the counter keeps names unique in any folder.
  std::u16string make() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string serial = std::to_string(serial_++);
    const std::size_t length =
        std::max<std::size_t>(serial.size() + 1, length_(random_));
    std::u16string name;
    for (std::size_t i = serial.size(); i < length; ++i) {
      name.push_back(static_cast<char16_t>(kLetters[letter_(random_)]));
    }
    name.insert(name.end(), serial.begin(), serial.end());
    return name;
  }
  std::mt19937& random() { return random_; }

 private:
  std::mt19937 random_;
  std::uniform_int_distribution<std::size_t> length_{5, 40};
  std::uniform_int_distribution<std::size_t> letter_{0, 35};
  std::uint64_t serial_ = 0;
};

Shape make_flat(FakeVolume& volume, std::uint64_t entries) {
  NameMaker names(7);
  Shape shape{entries, entries, 1, 0};
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::u16string name = names.make();
    shape.name_bytes += 2 * name.size();
    volume.add_file(u"C:\\flat\\" + name);
  }
  return shape;
}

// `entries` entries in folders of at most `largest` entries, down to
// `depth` levels; a few folders are filled to exactly `largest`.
Shape make_tree(FakeVolume& volume, std::uint64_t entries,
                std::uint64_t largest, std::uint64_t depth) {
  NameMaker names(11);
  std::mt19937& random = names.random();
  struct Folder {
    std::u16string path;
    std::uint64_t depth;
    std::uint64_t children = 0;
  };
  std::vector<Folder> folders{{u"C:\\tree", 0}};
  Shape shape;
  const std::uint64_t folder_count = entries / 60;
  auto add_child = [&](std::size_t parent) -> std::u16string {
    const std::u16string name = names.make();
    shape.name_bytes += 2 * name.size();
    ++folders[parent].children;
    shape.largest_listing =
        std::max(shape.largest_listing, folders[parent].children);
    ++shape.entries;
    return folders[parent].path + u"\\" + name;
  };
  while (folders.size() <= folder_count) {
    // Half the time below one of the latest folders: deep chains.
    const std::size_t span = folders.size();
    std::size_t parent = random() % 2 == 0 && span > 40
                             ? span - 1 - random() % 40
                             : random() % span;
    if (folders[parent].depth >= depth || folders[parent].children >= largest) {
      parent = random() % span;
      if (folders[parent].depth >= depth ||
          folders[parent].children >= largest) {
        continue;
      }
    }
    Folder folder{add_child(parent), folders[parent].depth + 1};
    volume.add_folder(folder.path);
    shape.depth = std::max(shape.depth, folder.depth);
    folders.push_back(std::move(folder));
  }
  // Fill a few folders to the limit, then spread the rest at random.
  for (std::size_t i = 0; i < 8 && i < folders.size(); ++i) {
    while (folders[i].children < largest) volume.add_file(add_child(i));
  }
  while (shape.entries < entries) {
    const std::size_t index = random() % folders.size();
    if (folders[index].children < largest) volume.add_file(add_child(index));
  }
  return shape;
}

// The peak of what `run` allocates beyond what was live before it.
template <typename Run>
std::size_t peak_of(Run run) {
  heap_counter.live_bytes = 0;
  heap_counter.peak_bytes = 0;
  heap_counter.on = true;
  run();
  heap_counter.on = false;
  return static_cast<std::size_t>(heap_counter.peak_bytes);
}

std::size_t walk_peak(FakeVolume& volume, const std::u16string& root,
                      std::uint64_t expected) {
  UncountedOs os(volume);
  std::uint64_t delivered = 0;
  const std::size_t peak = peak_of([&] {
    quelp::DirWalk walk = quelp::testing::start_walk(os, root);
    for (;;) {
      const quelp::WalkItem item = walk.next();
      if (std::holds_alternative<quelp::WalkEnd>(item)) break;
      ++delivered;
    }
  });
  // The root's own entry comes first.
  if (delivered != expected + 1) {
    std::fprintf(stderr, "walk delivered %llu items, expected %llu\n",
                 static_cast<unsigned long long>(delivered),
                 static_cast<unsigned long long>(expected + 1));
    std::exit(1);
  }
  return peak;
}

std::size_t search_peak(FakeVolume& volume, const std::u16string& root) {
  UncountedOs os(volume);
  std::int32_t status = 0;
  const std::size_t peak = peak_of([&] {
    quelp::SearchArguments arguments;
    arguments.method = quelp::testing::kMethod;
    arguments.root_dir = root.c_str();
    arguments.ext_filter = u"zzq";
    status = quelp::search(os, arguments);
  });
  if (status != 0) {
    std::fprintf(stderr, "search returned %d\n", status);
    std::exit(1);
  }
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quelp_memory_bench OUT_TSV\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fputs(
      "case\tentries\tlargest_listing\tdepth\tname_bytes\twalk_peak\t"
      "search_peak\n",
      out);
  auto report = [&](const char* name, FakeVolume& volume,
                    const std::u16string& root, const Shape& shape) {
    const std::size_t walk = walk_peak(volume, root, shape.entries);
    const std::size_t search = search_peak(volume, root);
    std::fprintf(out, "%s\t%llu\t%llu\t%llu\t%llu\t%zu\t%zu\n", name,
                 static_cast<unsigned long long>(shape.entries),
                 static_cast<unsigned long long>(shape.largest_listing),
                 static_cast<unsigned long long>(shape.depth),
                 static_cast<unsigned long long>(shape.name_bytes), walk,
                 search);
    std::fprintf(stderr, "  %-10s %8llu entries: walk peak %zu bytes\n", name,
                 static_cast<unsigned long long>(shape.entries), walk);
  };
  for (const std::uint64_t entries : {10'000, 100'000}) {
    FakeVolume volume;
    const Shape shape = make_flat(volume, entries);
    report(entries == 10'000 ? "flat_10k" : "flat_100k", volume, u"C:\\flat",
           shape);
  }
  {
    FakeVolume volume;
    const Shape shape = make_tree(volume, 1'000'000, 1'000, 12);
    report("tree_1m", volume, u"C:\\tree", shape);
  }
  std::fclose(out);
  return 0;
}
