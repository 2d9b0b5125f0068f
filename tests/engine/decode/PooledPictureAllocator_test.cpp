// Software decoders decode straight into our pooled image buffers: the pictures handed on are the
// decoder's own (no copy), exactly as the library's own allocator would have them, and a buffer
// goes back to its pool only when the decoder, the queues and the view have all let go of it.
#include "engine/convert/PooledPictureAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/convert/PixelFormatTables.h"
#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/decode/DecodeTestSupport.h"
#include "engine/decode/SoftwareDecode.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBufferPool.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zv {
namespace {

using test::mediaPath;
using test::TestDemuxer;

// FNV-1a over the visible samples of every plane (padding and row tails left out).
uint64_t hashPlanes(uint32_t code, int width, int height, const uint8_t* const data[],
                    const int lineSizes[]) {
    uint64_t h = 1469598103934665603ull;
    const auto layout = platform::ImageBuffer::layoutOf(code);
    for (size_t p = 0; p < layout.size(); ++p) {
        const int w = AV_CEIL_RSHIFT(width, layout[p].widthShift) * layout[p].bytesPerPixel;
        const int rows = AV_CEIL_RSHIFT(height, layout[p].heightShift);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = data[p] + size_t(y) * size_t(lineSizes[p]);
            for (int x = 0; x < w; ++x) h = (h ^ row[x]) * 1099511628211ull;
        }
    }
    return h;
}

uint64_t hashOf(const platform::ImageBuffer& image) {
    const uint8_t* data[4] = {};
    int lines[4] = {};
    for (int p = 0; p < image.storedPlaneCount(); ++p) {
        data[p] = image.plane(p).data;
        lines[p] = image.plane(p).bytesPerRow;
    }
    return hashPlanes(image.pixelFormat(), image.width(), image.height(), data, lines);
}

const platform::ImageBuffer* imageOf(const std::shared_ptr<MEFrame>& frame) {
    auto* video = dynamic_cast<VideoVTBFrame*>(frame.get());
    auto* buffer =
        video ? dynamic_cast<PlatformPixelBuffer*>(video->corePixelBuffer().get()) : nullptr;
    return buffer ? buffer->imageBuffer().get() : nullptr;
}

// The pictures of a file as the library decodes them with its own allocator (same options).
std::vector<uint64_t> referenceHashes(const std::string& path, int threads) {
    TestDemuxer demuxer(path);
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    auto options = test::optionsWithThreads(threads);
    auto made = SoftwareDecode::makeCodecContext(track->stream()->codecpar, *options);
    std::vector<uint64_t> out;
    if (!made.context) return out;
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(made.context.get(), frame) == 0) {
            auto code = drawablePixelFormat(AVPixelFormat(frame->format));
            if (code)
                out.push_back(
                    hashPlanes(*code, frame->width, frame->height, frame->data, frame->linesize));
            av_frame_unref(frame);
        }
    };
    while (auto packet = demuxer.next(track)) {
        avcodec_send_packet(made.context.get(), packet->corePacket());
        receive();
    }
    avcodec_send_packet(made.context.get(), nullptr);
    receive();
    av_frame_free(&frame);
    return out;
}

struct DecodeRun {
    DecodeRun(const std::string& path, int threads) : demuxer(path) {
        track = demuxer.track(AVMEDIA_TYPE_VIDEO);
        if (track)
            decoder = std::make_unique<SoftwareDecode>(track, test::optionsWithThreads(threads));
    }
    // Decodes up to `limit` packets (all when negative) and, at the end of input, drains.
    std::vector<std::shared_ptr<MEFrame>> decode(int limit = -1) {
        std::vector<std::shared_ptr<MEFrame>> frames;
        for (int n = 0; limit < 0 || n < limit; ++n) {
            auto packet = demuxer.next(track);
            if (!packet) {
                auto drained = decoder->drain();
                frames.insert(frames.end(), drained.frames.begin(), drained.frames.end());
                break;
            }
            auto result = decoder->decodePacket(packet->corePacket());
            EXPECT_TRUE(result.ok());
            frames.insert(frames.end(), result.frames.begin(), result.frames.end());
        }
        return frames;
    }
    TestDemuxer demuxer;
    std::shared_ptr<AssetTrack> track;
    std::unique_ptr<SoftwareDecode> decoder;
};

struct AllocatorCase {
    const char* file;
    const char* buffer;  // the image buffer format the pictures come in
    int threads;
};
void PrintTo(const AllocatorCase& c, std::ostream* os) { *os << c.file << "/" << c.threads; }

class PooledPictures : public ::testing::TestWithParam<AllocatorCase> {};

// Every picture is the decoder's own buffer, from our pool, with the same samples the library's
// allocator gives; each buffer goes back to the pool when its last holder lets go, the
// decoder's references included.
TEST_P(PooledPictures, DecodeIntoThePoolAndReturnWhenTheLastHolderLetsGo) {
    const AllocatorCase& c = GetParam();
    const std::string path = mediaPath(c.file);
    ZV_REQUIRE_MEDIA(path);
    test::Watchdog watchdog(c.file);
    const auto expected = referenceHashes(path, c.threads);
    ASSERT_FALSE(expected.empty());

    DecodeRun run(path, c.threads);
    ASSERT_TRUE(run.decoder && run.decoder->codecContext());
    const PooledPictureAllocator* allocator = run.decoder->pictureAllocator();
    ASSERT_NE(allocator, nullptr);
    auto frames = run.decode();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const platform::ImageBuffer* image = imageOf(frames[i]);
        ASSERT_NE(image, nullptr) << "frame " << i;
        EXPECT_EQ(platform::fourCCString(image->pixelFormat()), c.buffer);
        EXPECT_EQ(image->memory(), nullptr) << "a view of the decoder's buffer, not a copy";
        EXPECT_EQ(hashOf(*image), expected[i]) << "frame " << i;
    }
    EXPECT_GT(allocator->pooledAllocations(), 0);
    EXPECT_EQ(allocator->defaultAllocations(), 0);
    // Held pictures each keep a buffer out of the pool.
    EXPECT_GE(allocator->outstandingBuffers(), int64_t(frames.size()));

    auto pool = allocator->currentPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_LE(pool->idleCount(), size_t(PooledPictureAllocator::kMaximumIdleBuffers));
    // The decoder lets go of its references; one picture is still on screen.
    run.decoder->closeDecoder();
    std::shared_ptr<MEFrame> onScreen = frames.back();
    frames.clear();
    EXPECT_EQ(allocator->outstandingBuffers(), 1);
    const size_t idleBefore = pool->idleCount();
    onScreen.reset();
    EXPECT_EQ(allocator->outstandingBuffers(), 0);
    EXPECT_EQ(pool->idleCount(), std::min(idleBefore + 1, size_t(pool->maximumIdleCount())));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PooledPictures,
    ::testing::Values(
        // H.264 with B-frames, frame threads: buffers taken on the library's worker threads.
        AllocatorCase{"av_h264_aac.mp4", "y420", 2}, AllocatorCase{"av_h264_aac.mp4", "y420", 1},
        // Odd size: padded rows and chroma of (w+1)/2, cropping back to 641x361.
        AllocatorCase{"odd_641x361_ffv1.mkv", "y420", 2},
        // HEVC Main 10: 3-plane 16-bit, no scaler.
        AllocatorCase{"bt2020_10bit.mkv", "y4a0", 2},
        // 12-bit at an odd size.
        AllocatorCase{"odd_641x361_12bit_ffv1.mkv", "y4c0", 2}));

// Pictures still held while the decoder is flushed (a seek) and decodes on keep their samples:
// the decoder never writes into a buffer that a queue or the view still holds.
TEST(PooledPicturesAcrossAFlush, HeldPicturesKeepTheirSamples) {
    const std::string path = mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    test::Watchdog watchdog("held pictures across a flush");
    DecodeRun run(path, 2);
    ASSERT_TRUE(run.decoder && run.decoder->codecContext());
    auto held = run.decode(30);
    ASSERT_GT(held.size(), 10u);
    std::vector<uint64_t> before;
    for (auto& f : held) before.push_back(hashOf(*imageOf(f)));

    for (int pass = 0; pass < 2; ++pass) {
        run.decoder->flushCodec();
        run.demuxer.rewind();
        auto again = run.decode();
        EXPECT_GT(again.size(), held.size());
    }
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(hashOf(*imageOf(held[i])), before[i]) << "held picture " << i << " overwritten";

    const PooledPictureAllocator* allocator = run.decoder->pictureAllocator();
    EXPECT_GE(allocator->outstandingBuffers(), int64_t(held.size()));
    run.decoder->closeDecoder();
    held.clear();
    EXPECT_EQ(allocator->outstandingBuffers(), 0);
}

}  // namespace
}  // namespace zv
