// An `Os` that hands every call to another one inside a `Scope` object, so
// that a test or benchmark can step around the seam (leave the volume's own
// allocations uncounted, keep arguments the volume does not record, swallow
// writes) by overriding only the calls it cares about.
#pragma once

#include <cstdint>

#include "os/os.h"

namespace quelp::testing {

struct NoScope {};

template <typename Scope = NoScope>
class ForwardingOs : public os::Os {
 public:
  explicit ForwardingOs(os::Os& inner) : inner_(inner) {}

  os::Win32Error create_file(const char16_t* path, std::uint32_t access,
                             std::uint32_t share, std::uint32_t disposition,
                             std::uint32_t flags,
                             os::RawHandle& handle) override {
    [[maybe_unused]] const Scope scope;
    return inner_.create_file(path, access, share, disposition, flags, handle);
  }
  os::Win32Error file_information(os::RawHandle file,
                                  os::FileInformation& info) override {
    [[maybe_unused]] const Scope scope;
    return inner_.file_information(file, info);
  }
  std::uint32_t file_type(os::RawHandle file, os::Win32Error& error) override {
    [[maybe_unused]] const Scope scope;
    return inner_.file_type(file, error);
  }
  os::Win32Error attribute_tag(os::RawHandle file, std::uint32_t& attributes,
                               std::uint32_t& reparse_tag) override {
    [[maybe_unused]] const Scope scope;
    return inner_.attribute_tag(file, attributes, reparse_tag);
  }
  os::Win32Error file_attributes(const char16_t* path,
                                 os::FileInformation& info) override {
    [[maybe_unused]] const Scope scope;
    return inner_.file_attributes(path, info);
  }
  os::Win32Error find_first(const char16_t* pattern, os::FindData& data,
                            os::RawHandle& find) override {
    [[maybe_unused]] const Scope scope;
    return inner_.find_first(pattern, data, find);
  }
  os::Win32Error find_next(os::RawHandle find, os::FindData& data) override {
    [[maybe_unused]] const Scope scope;
    return inner_.find_next(find, data);
  }
  void find_close(os::RawHandle find) override {
    [[maybe_unused]] const Scope scope;
    inner_.find_close(find);
  }
  std::uint32_t full_path_name(const char16_t* path, std::uint32_t capacity,
                               char16_t* buffer,
                               os::Win32Error& error) override {
    [[maybe_unused]] const Scope scope;
    return inner_.full_path_name(path, capacity, buffer, error);
  }
  os::Win32Error write_file(os::RawHandle file, const void* data,
                            std::uint32_t size,
                            std::uint32_t& written) override {
    [[maybe_unused]] const Scope scope;
    return inner_.write_file(file, data, size, written);
  }
  os::Win32Error read_file_at(os::RawHandle file, std::uint64_t offset,
                              void* data, std::uint32_t size,
                              std::uint32_t& read) override {
    [[maybe_unused]] const Scope scope;
    return inner_.read_file_at(file, offset, data, size, read);
  }
  void close_handle(os::RawHandle file) override {
    [[maybe_unused]] const Scope scope;
    inner_.close_handle(file);
  }
  os::HResult known_folder_path(os::KnownFolder folder,
                                char16_t*& path) override {
    [[maybe_unused]] const Scope scope;
    return inner_.known_folder_path(folder, path);
  }
  void task_mem_free(void* memory) override {
    [[maybe_unused]] const Scope scope;
    inner_.task_mem_free(memory);
  }
  std::int32_t string_length(const char16_t* text) override {
    [[maybe_unused]] const Scope scope;
    return inner_.string_length(text);
  }
  os::Win32Error lock_file(os::RawHandle file, std::uint64_t offset,
                           std::uint64_t length) override {
    [[maybe_unused]] const Scope scope;
    return inner_.lock_file(file, offset, length);
  }
  os::Win32Error unlock_file(os::RawHandle file, std::uint64_t offset,
                             std::uint64_t length) override {
    [[maybe_unused]] const Scope scope;
    return inner_.unlock_file(file, offset, length);
  }
  void sleep(std::uint32_t milliseconds) override {
    [[maybe_unused]] const Scope scope;
    inner_.sleep(milliseconds);
  }

 private:
  os::Os& inner_;
};

}  // namespace quelp::testing
