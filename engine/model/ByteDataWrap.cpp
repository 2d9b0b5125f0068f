/*
 * Allocates plane blocks with malloc, so their contents start uninitialised and nothing carries
 * over a size change.
 */
#include "engine/model/ByteDataWrap.h"

#include <cstdlib>

namespace zv {

ByteDataWrap::~ByteDataWrap() { freeAll(); }

void ByteDataWrap::freeAll() {
    for (auto* block : data_) std::free(block);
    data_.clear();
}

void ByteDataWrap::setSize(const std::vector<int>& sizes) {
    if (sizes == size_) return;
    freeAll();
    size_ = sizes;
    data_.reserve(sizes.size());
    // Sizes of zero or less keep their index, with a null block.
    for (int bytes : sizes)
        data_.push_back(bytes > 0 ? static_cast<uint8_t*>(std::malloc(size_t(bytes))) : nullptr);
}

}  // namespace zv
