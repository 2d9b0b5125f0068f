#pragma once
// A GL buffer object holding geometry, indices or uniform data. Deleted with its share group
// when no context of the group is current at destruction.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::platform {

class DeviceBuffer {
  public:
    DeviceBuffer(uint32_t name, size_t length, std::string label)
        : name_(name), length_(length), label_(std::move(label)) {}
    ~DeviceBuffer();
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    uint32_t name() const { return name_; }
    size_t length() const { return length_; }
    const std::string& label() const { return label_; }
    // Replaces the first `length` bytes (at most the buffer's length).
    void replace(const void* bytes, size_t length);

  private:
    uint32_t name_;
    size_t length_;
    std::string label_;
};

}  // namespace zv::platform
