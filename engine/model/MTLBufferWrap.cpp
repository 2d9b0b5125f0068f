/*
 * Allocates page-aligned buffers, one for each requested length, and frees each when its last
 * holder lets go.
 */
#include "engine/model/MTLBufferWrap.h"

#include <unistd.h>

#include <cstdlib>

namespace zv {

std::shared_ptr<GPUBuffer> GPUBuffer::make(size_t length) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* mem = nullptr;
    // With 4096-byte pages, 5000 becomes 8192. length() still reports 5000.
    size_t rounded = (length + page - 1) / page * page;
    if (rounded == 0) rounded = page;
    if (posix_memalign(&mem, page, rounded) != 0) return nullptr;
    return std::shared_ptr<GPUBuffer>(new GPUBuffer(static_cast<uint8_t*>(mem), length));
}

GPUBuffer::~GPUBuffer() { std::free(contents_); }

void MTLBufferWrap::setSize(const std::vector<int>& sizes) {
    if (sizes == size_) return;
    size_ = sizes;
    data_.clear();
    // A length of zero or less leaves a null entry, so indices keep matching the list.
    for (int bytes : sizes) data_.push_back(bytes > 0 ? GPUBuffer::make(size_t(bytes)) : nullptr);
}

void MTLBufferWrap::clear() {
    for (auto& b : data_) b.reset();
    data_.clear();
}

}  // namespace zv
