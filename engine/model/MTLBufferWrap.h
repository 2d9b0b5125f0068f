#pragma once
// GPU memory for the planes of a converted picture: a "GPU buffer" is page-aligned host memory
// that the GL layer uploads from through a pixel-unpack buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zv {

class GPUBuffer {
  public:
    // Null when the memory cannot be had.
    static std::shared_ptr<GPUBuffer> make(size_t length);
    ~GPUBuffer();
    GPUBuffer(const GPUBuffer&) = delete;
    GPUBuffer& operator=(const GPUBuffer&) = delete;

    uint8_t* contents() const { return contents_; }
    size_t length() const { return length_; }

  private:
    GPUBuffer(uint8_t* contents, size_t length) : contents_(contents), length_(length) {}
    uint8_t* contents_;
    size_t length_;
};

class MTLBufferWrap {
  public:
    const std::vector<std::shared_ptr<GPUBuffer>>& data() const { return data_; }
    const std::vector<int>& size() const { return size_; }
    // New buffers of exactly those lengths when the list differs; old ones are released.
    void setSize(const std::vector<int>& sizes);
    void clear();

  private:
    std::vector<std::shared_ptr<GPUBuffer>> data_;
    std::vector<int> size_;
};

}  // namespace zv
