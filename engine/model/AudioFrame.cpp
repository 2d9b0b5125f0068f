#include "engine/model/AudioFrame.h"

#include "engine/model/ObjectPool.h"

namespace zv {

AudioFrame::AudioFrame(int32_t bufferSize, int32_t channels) : DecodedFrame({1, 1}) {
    dataWrap_ = ObjectPool::shared().object<ByteDataWrap>(poolKey(size_t(channels)), [] {
        auto wrap = std::make_unique<ByteDataWrap>();
        wrap->setSize({0});
        return wrap;
    });
    // Grow only: a larger wrap from an earlier frame is reused as it is.
    if (dataWrap_->size().empty() || dataWrap_->size()[0] < bufferSize)
        dataWrap_->setSize(std::vector<int>(size_t(channels > 0 ? channels : 0), bufferSize));
}

AudioFrame::~AudioFrame() {
    if (!dataWrap_) return;
    auto key = poolKey(dataWrap_->data().size());
    ObjectPool::shared().comeback(std::move(dataWrap_), key);
}

}  // namespace zv
