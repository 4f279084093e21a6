// Whole searches over an `Os` whose listings cost next to nothing: the
// records of a benchmark tree (make_tree.py --plan) are served from memory
// and every write is counted and dropped, so what is timed is quelp's own
// work per delivered entry. A bare loop over the same listings, as the Wine
// benchmark runs one over FindFirstFileExW, gives what the listings cost
// here, to be taken out.
//
//   quelp_search_bench OUT_TSV NAME=PLAN [NAME=PLAN ...]
//
// PLAN is a ROOT.plan file with ROOT.json beside it. After a warm-up round,
// each of 15 rounds runs every variant on every tree once, in an order
// rotated from round to round. Each line of OUT_TSV: tree, round, variant,
// delivered entries, hits, seconds, the thread's CPU seconds (what a shared
// machine's other work takes is not in them), heap allocations, allocated
// bytes and the listings read. QUELP_BENCH_ONLY=VARIANT in the environment runs
// that variant alone, and QUELP_BENCH_ROUNDS=N sets the rounds, for profiling.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/os.h"
#include "search/search.h"
#include "support/counting_heap.h"
#include "walk/walk_policy.h"

namespace {

using quelp::os::FindData;
using quelp::os::RawHandle;
using quelp::os::Win32Error;
namespace os = quelp::os;

using quelp::testing::heap_counter;
// The Os's own work is not quelp's: nothing it allocates is counted.
using Paused = quelp::testing::UncountedScope;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "quelp_search_bench: %s\n", what.c_str());
  std::exit(1);
}

std::u16string utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t cp = byte;
    std::size_t length = 1;
    if (byte >= 0xF0) {
      cp = byte & 0x07;
      length = 4;
    } else if (byte >= 0xE0) {
      cp = byte & 0x0F;
      length = 3;
    } else if (byte >= 0xC0) {
      cp = byte & 0x1F;
      length = 2;
    }
    for (std::size_t k = 1; k < length; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

constexpr std::u16string_view kProfile = u"C:\\Users\\bench";
constexpr std::u16string_view kDesktop = u"C:\\Users\\bench\\Desktop";

// One tree in memory: per folder its records, "." and ".." first, as NTFS
// lists them.
class MemoryOs final : public os::Os {
 public:
  MemoryOs(std::u16string root, const std::string& plan_path)
      : root_(std::move(root)) {
    folders_.emplace_back();
    add_dots(0);
    index_.emplace(root_, 0);
    std::ifstream plan(plan_path, std::ios::binary);
    if (!plan) die("cannot read " + plan_path);
    std::string line;
    while (std::getline(plan, line)) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) die("bad plan line: " + line);
      const std::size_t tab2 = line.find('\t', tab + 1);
      const std::u16string rel =
          utf16(std::string_view(line).substr(tab + 1, tab2 - tab - 1));
      const bool folder = line[0] == 'D';
      const std::uint64_t size =
          folder ? 0 : std::strtoull(line.c_str() + tab2 + 1, nullptr, 10);
      add(rel, folder, size);
    }
  }

  [[nodiscard]] const std::u16string& root() const { return root_; }
  [[nodiscard]] std::uint64_t listings() const { return listings_; }
  [[nodiscard]] std::uint64_t written() const { return written_; }
  void reset_counts() { listings_ = written_ = 0; }

  Win32Error create_file(const char16_t* path, std::uint32_t /*access*/,
                         std::uint32_t /*share*/, std::uint32_t disposition,
                         std::uint32_t /*flags*/, RawHandle& handle) override {
    handle = RawHandle{};
    if (disposition == os::kCreateOpenAlways) {
      handle = kResults;
      return os::kErrorSuccess;
    }
    const Paused paused;
    if (!lookup(path, opened_)) return os::kErrorFileNotFound;
    handle = kOpened;
    return os::kErrorSuccess;
  }
  Win32Error file_information(RawHandle file,
                              os::FileInformation& info) override {
    // The results file stays empty here.
    info = file == kResults ? os::FileInformation{} : opened_;
    return os::kErrorSuccess;
  }
  std::uint32_t file_type(RawHandle /*file*/, Win32Error& error) override {
    error = os::kErrorSuccess;
    return os::kFileTypeDisk;
  }
  Win32Error attribute_tag(RawHandle /*file*/, std::uint32_t& attributes,
                           std::uint32_t& reparse_tag) override {
    attributes = opened_.attributes;
    reparse_tag = 0;
    return os::kErrorSuccess;
  }
  Win32Error file_attributes(const char16_t* path,
                             os::FileInformation& info) override {
    const Paused paused;
    return lookup(path, info) ? os::kErrorSuccess : os::kErrorFileNotFound;
  }
  Win32Error find_first(const char16_t* pattern, FindData& data,
                        RawHandle& find) override {
    find = RawHandle{};
    const Paused paused;
    std::u16string_view folder = without_prefix(pattern);
    if (!folder.ends_with(u"\\*")) return os::kErrorFileNotFound;
    folder.remove_suffix(2);
    scratch_.assign(folder);
    const auto it = index_.find(scratch_);
    if (it == index_.end()) return os::kErrorPathNotFound;
    ++listings_;
    fill(data, folders_[it->second][0]);
    cursors_.push_back({it->second, 1});
    find = RawHandle{cursors_.size()};
    return os::kErrorSuccess;
  }
  Win32Error find_next(RawHandle find, FindData& data) override {
    Cursor& cursor = cursors_[find.value - 1];
    const std::vector<Record>& records = folders_[cursor.folder];
    if (cursor.next == records.size()) return os::kErrorNoMoreFiles;
    fill(data, records[cursor.next++]);
    return os::kErrorSuccess;
  }
  // Listings nest (the bare loop keeps its parents' open): last open,
  // first closed.
  void find_close(RawHandle /*find*/) override { cursors_.pop_back(); }
  std::uint32_t full_path_name(const char16_t* path, std::uint32_t capacity,
                               char16_t* buffer, Win32Error& error) override {
    error = os::kErrorSuccess;
    const std::size_t length = std::char_traits<char16_t>::length(path);
    if (capacity <= length) return static_cast<std::uint32_t>(length + 1);
    std::copy(path, path + length + 1, buffer);
    return static_cast<std::uint32_t>(length);
  }
  Win32Error write_file(RawHandle /*file*/, const void* /*data*/,
                        std::uint32_t size, std::uint32_t& written) override {
    written = size;
    written_ += size;
    return os::kErrorSuccess;
  }
  Win32Error read_file_at(RawHandle /*file*/, std::uint64_t /*offset*/,
                          void* /*data*/, std::uint32_t /*size*/,
                          std::uint32_t& read) override {
    read = 0;
    return os::kErrorHandleEof;
  }
  void close_handle(RawHandle /*file*/) override {}
  os::HResult known_folder_path(os::KnownFolder folder,
                                char16_t*& path) override {
    const Paused paused;
    const std::u16string_view text =
        folder == os::KnownFolder::desktop ? kDesktop : kProfile;
    path = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), path);
    path[text.size()] = 0;
    return os::kSOk;
  }
  void task_mem_free(void* memory) override {
    const Paused paused;
    delete[] static_cast<char16_t*>(memory);
  }
  std::int32_t string_length(const char16_t* text) override {
    return static_cast<std::int32_t>(std::char_traits<char16_t>::length(text));
  }
  Win32Error create_mutex(const char16_t* /*name*/, RawHandle& mutex) override {
    mutex = kMutex;
    return os::kErrorSuccess;
  }
  std::uint32_t wait_for_object(RawHandle /*object*/,
                                std::uint32_t /*milliseconds*/,
                                Win32Error& error) override {
    error = os::kErrorSuccess;
    return os::kWaitObject0;
  }
  Win32Error release_mutex(RawHandle /*mutex*/) override {
    return os::kErrorSuccess;
  }

 private:
  struct Record {
    std::uint32_t name_offset;
    std::uint32_t name_length;
    std::uint32_t attributes;
    std::uint64_t size;
  };
  struct Cursor {
    std::size_t folder;
    std::size_t next;
  };
  // Find handles count from 1, the cursors' places; these lie beyond.
  static constexpr RawHandle kResults{0x10000000};
  static constexpr RawHandle kOpened{0x10000004};
  static constexpr RawHandle kMutex{0x1000000c};

  static std::u16string_view without_prefix(std::u16string_view path) {
    if (path.starts_with(u"\\\\?\\")) path.remove_prefix(4);
    return path;
  }

  std::uint32_t store(std::u16string_view name) {
    const auto offset = static_cast<std::uint32_t>(names_.size());
    names_.insert(names_.end(), name.begin(), name.end());
    return offset;
  }

  void add_dots(std::size_t folder) {
    const Record dot{store(u"."), 1, os::kAttributeDirectory, 0};
    const Record dotdot{store(u".."), 2, os::kAttributeDirectory, 0};
    folders_[folder].push_back(dot);
    folders_[folder].push_back(dotdot);
  }

  void add(const std::u16string& rel, bool folder, std::uint64_t size) {
    const std::size_t slash = rel.rfind(u'\\');
    const std::u16string parent = slash == std::u16string::npos
                                      ? root_
                                      : root_ + u"\\" + rel.substr(0, slash);
    const std::u16string name =
        slash == std::u16string::npos ? rel : rel.substr(slash + 1);
    const auto it = index_.find(parent);
    if (it == index_.end()) die("plan names a folder before its parent");
    const std::size_t parent_index = it->second;
    folders_[parent_index].push_back(
        Record{store(name), static_cast<std::uint32_t>(name.size()),
               folder ? os::kAttributeDirectory : os::kAttributeArchive, size});
    if (folder) {
      folders_.emplace_back();
      add_dots(folders_.size() - 1);
      index_.emplace(root_ + u"\\" + rel, folders_.size() - 1);
    }
  }

  void fill(FindData& data, const Record& record) const {
    data.attributes = record.attributes;
    data.size_high = static_cast<std::uint32_t>(record.size >> 32);
    data.size_low = static_cast<std::uint32_t>(record.size);
    data.reparse_tag = 0;
    std::memcpy(data.file_name, names_.data() + record.name_offset,
                record.name_length * sizeof(char16_t));
    data.file_name[record.name_length] = 0;
  }

  // The object at `path`: the root, a folder, or a record of one.
  bool lookup(const char16_t* path, os::FileInformation& info) {
    const std::u16string_view full = without_prefix(path);
    scratch_.assign(full);
    if (index_.contains(scratch_)) {
      info = {os::kAttributeDirectory, 0, 0};
      return true;
    }
    const std::size_t slash = full.rfind(u'\\');
    if (slash == std::u16string_view::npos) return false;
    scratch_.assign(full.substr(0, slash));
    const auto it = index_.find(scratch_);
    if (it == index_.end()) return false;
    const std::u16string_view name = full.substr(slash + 1);
    for (const Record& record : folders_[it->second]) {
      if (std::u16string_view(names_.data() + record.name_offset,
                              record.name_length) == name) {
        info = {record.attributes,
                static_cast<std::uint32_t>(record.size >> 32),
                static_cast<std::uint32_t>(record.size)};
        return true;
      }
    }
    return false;
  }

  std::u16string root_;
  std::vector<char16_t> names_;
  std::vector<std::vector<Record>> folders_;
  std::unordered_map<std::u16string, std::size_t> index_;
  std::u16string scratch_;
  os::FileInformation opened_;
  std::vector<Cursor> cursors_;
  std::uint64_t listings_ = 0;
  std::uint64_t written_ = 0;
};

// --- The bare loop: the listings alone, through the same seam.

// The search's own rule, so that the bare loop covers the same tree.
bool is_pruned_folder(std::u16string_view name) {
  return quelp::kSearchWalkPolicy.is_pruned_name(name);
}

void bare_list(os::Os& os, std::u16string& path, std::uint64_t& count) {
  const std::size_t length = path.size();
  path += u"\\*";
  FindData data;
  RawHandle find;
  const Win32Error error = os.find_first(path.c_str(), data, find);
  path.resize(length);
  if (error != os::kErrorSuccess) return;
  do {
    const std::u16string_view name(data.file_name);
    if (name.front() == u'.') continue;
    const bool is_dir = (data.attributes & os::kAttributeDirectory) != 0;
    if (is_dir && is_pruned_folder(name)) continue;
    ++count;
    if (is_dir) {
      path += u'\\';
      path += name;
      bare_list(os, path, count);
      path.resize(length);
    }
  } while (os.find_next(find, data) == os::kErrorSuccess);
  os.find_close(find);
}

// --- Variants.

struct Manifest {
  std::uint64_t entries = 0;
  std::uint64_t files = 0;
  std::uint64_t dat_files = 0;
};

std::uint64_t json_field(const std::string& text, const std::string& key) {
  const std::size_t at = text.find("\"" + key + "\":");
  if (at == std::string::npos) die("manifest without " + key);
  return std::strtoull(text.c_str() + at + key.size() + 3, nullptr, 10);
}

Manifest read_manifest(const std::string& plan_path) {
  const std::string json_path =
      plan_path.substr(0, plan_path.size() - 5) + ".json";
  std::ifstream in(json_path, std::ios::binary);
  if (!in) die("cannot read " + json_path);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  return {json_field(text, "entries"), json_field(text, "files"),
          json_field(text, "dat_files")};
}

struct Variant {
  const char* name;
  const char16_t* ext = nullptr;
  std::int32_t sjis = 0;
  std::uint8_t include_dirs = 0;
  // The hits it must find in a tree.
  std::uint64_t (*expected)(const Manifest&);
};

const Variant kVariants[] = {
    {"bare_listing", nullptr, 0, 0,
     [](const Manifest& m) { return m.entries; }},
    {"no_hits", u"zzq", 0, 0, [](const Manifest&) { return std::uint64_t{0}; }},
    {"all_utf8", nullptr, 0, 1,
     [](const Manifest& m) { return m.entries + 1; }},
    {"all_sjis", nullptr, 1, 1,
     [](const Manifest& m) { return m.entries + 1; }},
    {"ext_dat", u"dat", 0, 0, [](const Manifest& m) { return m.dat_files; }},
    {"files_only", nullptr, 0, 0, [](const Manifest& m) { return m.files; }},
};

constexpr int kDefaultRounds = 15;

struct Tree {
  std::string name;
  Manifest manifest;
  MemoryOs* os;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: quelp_search_bench OUT_TSV NAME=PLAN [NAME=PLAN ...]\n",
               stderr);
    return 2;
  }
  std::vector<Tree> trees;
  std::vector<std::unique_ptr<MemoryOs>> volumes;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) die("NAME=PLAN expected: " + arg);
    const std::string name = arg.substr(0, eq);
    const std::string plan = arg.substr(eq + 1);
    volumes.push_back(
        std::make_unique<MemoryOs>(u"C:\\bench\\" + utf16(name), plan));
    trees.push_back({name, read_manifest(plan), volumes.back().get()});
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) die("cannot write the output file");
  std::fputs(
      "tree\tround\tvariant\tentries\thits\tseconds\tcpu_seconds\t"
      "allocations\t"
      "allocated_bytes\tlistings\n",
      out);
  constexpr std::size_t kVariantCount = std::size(kVariants);
  const char* only = std::getenv("QUELP_BENCH_ONLY");
  const char* rounds_text = std::getenv("QUELP_BENCH_ROUNDS");
  const int rounds =
      rounds_text != nullptr ? std::atoi(rounds_text) : kDefaultRounds;
  for (int round = 0; round <= rounds; ++round) {
    for (const Tree& tree : trees) {
      for (std::size_t k = 0; k < kVariantCount; ++k) {
        const Variant& variant =
            kVariants[(k + static_cast<std::size_t>(round)) % kVariantCount];
        MemoryOs& os = *tree.os;
        os.reset_counts();
        heap_counter = quelp::testing::HeapCounter{};
        std::uint64_t hits = 0;
        const bool bare = std::string_view(variant.name) == "bare_listing";
        if (only != nullptr && std::string_view(variant.name) != only) continue;
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        heap_counter.on = true;
        if (bare) {
          std::u16string path = os.root();
          bare_list(os, path, hits);
        } else {
          quelp::SearchArguments arguments;
          arguments.method = u"quelp-search-method";
          arguments.root_dir = os.root().c_str();
          arguments.ext_filter = variant.ext;
          arguments.sjis_output = variant.sjis;
          arguments.include_dirs = variant.include_dirs;
          const std::int32_t status = quelp::search(os, arguments);
          if (status < 0) die("search failed: " + std::to_string(status));
          hits = static_cast<std::uint64_t>(status);
        }
        heap_counter.on = false;
        const double cpu_seconds = thread_cpu_seconds() - cpu_start;
        const double seconds = std::chrono::duration<double>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
        if (hits != variant.expected(tree.manifest)) {
          die(tree.name + " " + variant.name + ": " + std::to_string(hits) +
              " hits, expected " +
              std::to_string(variant.expected(tree.manifest)));
        }
        if (round == 0) continue;  // warms the caches, not reported
        // The root is delivered too, except by the bare loop.
        const std::uint64_t delivered = tree.manifest.entries + (bare ? 0 : 1);
        std::fprintf(
            out, "%s\t%d\t%s\t%llu\t%llu\t%.9f\t%.9f\t%llu\t%llu\t%llu\n",
            tree.name.c_str(), round, variant.name,
            static_cast<unsigned long long>(delivered),
            static_cast<unsigned long long>(hits), seconds, cpu_seconds,
            static_cast<unsigned long long>(heap_counter.allocations),
            static_cast<unsigned long long>(heap_counter.bytes),
            static_cast<unsigned long long>(os.listings()));
      }
    }
    std::fprintf(stderr, "  round %d done\n", round);
  }
  std::fclose(out);
  return 0;
}
