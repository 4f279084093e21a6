#include "support/handle_ledger.h"

#include <algorithm>
#include <cstdio>

namespace quelp::testing {
namespace {

std::string hex(std::uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

os::FindData HandleLedger::OpenFind::record(std::size_t i) const {
  if (i < dot_records.size()) return dot_records[i];
  const Node& node = *children[i - dot_records.size()];
  return record_of(node, node.name());
}

os::RawHandle HandleLedger::next_handle() {
  last_handle_ += 4;  // kernel handles are multiples of 4
  return os::RawHandle{last_handle_};
}

os::RawHandle HandleLedger::add_file(OpenFile file) {
  const os::RawHandle handle = next_handle();
  files_[handle.value] = std::move(file);
  return handle;
}

os::RawHandle HandleLedger::add_find(OpenFind find) {
  const os::RawHandle handle = next_handle();
  finds_.emplace(handle.value, std::move(find));
  return handle;
}

template <typename Object>
Object* HandleLedger::checked(std::map<std::uintptr_t, Object>& objects,
                              os::RawHandle handle, const char* call) {
  const auto it = objects.find(handle.value);
  if (it != objects.end()) return &it->second;
  report(describe_bad(handle, call));
  return nullptr;
}

HandleLedger::OpenFile* HandleLedger::file(os::RawHandle handle,
                                           const char* call) {
  return checked(files_, handle, call);
}

HandleLedger::OpenFind* HandleLedger::find(os::RawHandle handle,
                                           const char* call) {
  return checked(finds_, handle, call);
}

void HandleLedger::close_file(os::RawHandle handle) {
  files_.erase(handle.value);
  closed_.insert(handle.value);
}

void HandleLedger::close_find(os::RawHandle handle) {
  finds_.erase(handle.value);
  closed_.insert(handle.value);
}

std::u16string HandleLedger::path_of(os::RawHandle handle) const {
  if (const auto file = files_.find(handle.value); file != files_.end()) {
    return file->second.path;
  }
  if (const auto find = finds_.find(handle.value); find != finds_.end()) {
    return find->second.pattern;
  }
  return {};
}

std::string HandleLedger::describe_bad(os::RawHandle handle,
                                       const char* call) const {
  const std::string value = hex(handle.value);
  if (!handle.valid()) return std::string(call) + ": invalid handle";
  if (closed_.contains(handle.value)) {
    return std::string(call) + ": handle " + value + " is already closed";
  }
  if (files_.contains(handle.value)) {
    return std::string(call) + ": " + value + " is a file handle";
  }
  if (finds_.contains(handle.value)) {
    return std::string(call) + ": " + value + " is a find handle";
  }
  return std::string(call) + ": unknown handle " + value;
}

char16_t* HandleLedger::new_string(std::u16string_view text) {
  auto memory = std::make_unique<char16_t[]>(text.size() + 1);
  std::copy(text.begin(), text.end(), memory.get());
  char16_t* raw = memory.get();
  strings_.emplace(raw, std::move(memory));
  return raw;
}

void HandleLedger::free_string(void* memory) {
  if (memory == nullptr) return;
  const auto it = strings_.find(memory);
  if (it == strings_.end()) {
    report("task_mem_free: " + hex(reinterpret_cast<std::uintptr_t>(memory)) +
           " is no outstanding known-folder string");
    return;
  }
  strings_.erase(it);
}

}  // namespace quelp::testing
