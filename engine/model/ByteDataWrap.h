#pragma once
#include <cstdint>
#include <vector>

namespace zv {

// Owned CPU memory for the planes of an audio frame: one block of exactly size[i] bytes per
// entry. A failed allocation leaves a null block, which consumers treat as an absent plane.
class ByteDataWrap {
  public:
    ByteDataWrap() = default;
    ~ByteDataWrap();
    ByteDataWrap(const ByteDataWrap&) = delete;
    ByteDataWrap& operator=(const ByteDataWrap&) = delete;

    const std::vector<uint8_t*>& data() const { return data_; }
    const std::vector<int>& size() const { return size_; }
    // Reallocates every block when the list differs; an identical list keeps the memory.
    void setSize(const std::vector<int>& sizes);

  private:
    void freeAll();
    std::vector<uint8_t*> data_;
    std::vector<int> size_;
};

}  // namespace zv
