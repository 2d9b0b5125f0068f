// The video converter's output side: which pictures are copied untouched into pooled image
// buffers, which are scaled first, what each buffer carries, when the pool is rebuilt, and the
// PixelBuffer fallback.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "engine/convert/ConvertSupport.h"
#include "engine/convert/PixelBuffer.h"
#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/convert/VideoSwresample.h"
#include "engine/model/ObjectPool.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBufferPool.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zv {
namespace {

using platform::fourCC;
using platform::fourCCString;
using test::FramePtr;

// A picture whose every byte differs from its neighbours, so a shifted, truncated or swapped
// row cannot go unnoticed. 16-bit formats get 10-bit values inside the video range.
FramePtr patternFrame(AVPixelFormat format, int width, int height) {
    // Format, width and height must be set before av_frame_get_buffer, which derives plane count
    // and line sizes from them. Callers compare output with these planes, so the returned frame
    // has to outlive the comparison.
    FramePtr f = test::allocFrame();
    f->format = format;
    f->width = width;
    f->height = height;
    // Alignment 0 lets libavutil choose one for the CPU, so a line size may exceed the picture
    // width. The loops below run over the whole line size and fill that padding with the pattern
    // too.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Depth of the first component picks the element size: above 8 bits each sample takes two
    // bytes and is written as one 16-bit value.
    const bool wide = desc->comp[0].depth > 8;
    // Ends at the first plane the format does not have: one pass for packed formats, two for nv12,
    // four for yuva444p.
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        // Planes 1 and 2 are chroma unless the format is RGB, and their height rounds up: 361 rows
        // of 4:2:0 give 181. Plane 3, the alpha, keeps the full height. nv16 has no vertical
        // subsampling, so its chroma also has every row.
        const int rows = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB)
                             ? AV_CEIL_RSHIFT(height, int(desc->log2_chroma_h))
                             : height;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = f->data[p] + size_t(y) * size_t(f->linesize[p]);
            if (wide) {
                for (int x = 0; x < f->linesize[p] / 2; ++x) {
                    // The remainder is 0 to 876, so values stay within 64 to 940. For x=1, y=2,
                    // p=1 the sum is 7+26+101=134 and the sample is 198. The 12-bit formats get
                    // the same values.
                    const uint16_t v = uint16_t(64 + (x * 7 + y * 13 + p * 101) % 877);
                    // Written in the byte order of the host; memcpy avoids accessing the byte row
                    // through a 16-bit pointer.
                    std::memcpy(row + 2 * x, &v, 2);
                }
            } else {
                // The cast wraps modulo 256: in row 0 of plane 0, x=36 gives 252 and x=37 gives
                // 259, stored as 3. The full byte range therefore occurs, including values outside
                // 16 to 235.
                for (int x = 0; x < f->linesize[p]; ++x) row[x] = uint8_t(x * 7 + y * 13 + p * 101);
            }
        }
    }
    return f;
}

// The same picture without reference-counted buffers (as a decoder without them hands it out):
// the converter must copy it. `owner` keeps the planes.
FramePtr unowned(const AVFrame* owner) {
    // The buf entries stay null, which is what marks the planes as not reference counted. Freeing
    // this frame leaves the pixels alone, so it may die before the owner but must not be read
    // after it.
    FramePtr f = test::allocFrame();
    f->format = owner->format;
    f->width = owner->width;
    f->height = owner->height;
    for (int p = 0; p < AV_NUM_DATA_POINTERS; ++p) {
        f->data[p] = owner->data[p];
        f->linesize[p] = owner->linesize[p];
    }
    // Has to point at this frame's own pointer array; the owner's value would lead into the
    // owner's struct.
    f->extended_data = f->data;
    // The tags are carried over one by one so that a copied picture is expected to get the same
    // attachments and pixel aspect as a view. Timing fields keep their defaults.
    f->colorspace = owner->colorspace;
    f->color_primaries = owner->color_primaries;
    f->color_trc = owner->color_trc;
    f->color_range = owner->color_range;
    f->sample_aspect_ratio = owner->sample_aspect_ratio;
    return f;
}

// Runs one picture through the converter with a 1/25 time base and returns just its pixel buffer.
// The frame around it dies on return; the shared pointer keeps the buffer alive.
std::shared_ptr<BufferProtocol> convert(VideoSwresample& converter, const AVFrame* frame) {
    ConvertResult result = converter.convertFrame(frame, {1, 25});
    // EXPECT rather than ASSERT, since the ASSERT macros can only be used in functions returning
    // void. Failure shows up as a null return, which callers have to check.
    EXPECT_FALSE(result.error);
    auto* video = dynamic_cast<VideoVTBFrame*>(result.frame.get());
    EXPECT_NE(video, nullptr);
    return video ? video->corePixelBuffer() : nullptr;
}

// Null both for a null buffer and for one of another class, such as PixelBuffer, because
// dynamic_cast passes null through. The result is borrowed: callers keep the buffer alive as long
// as they read the image.
const platform::ImageBuffer* imageOf(const std::shared_ptr<BufferProtocol>& buffer) {
    auto* platformBuffer = dynamic_cast<PlatformPixelBuffer*>(buffer.get());
    return platformBuffer ? platformBuffer->imageBuffer().get() : nullptr;
}

// Bytes `width` of each of `rows` rows of a plane equal in both.
bool samePlane(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int widthBytes,
               int rows) {
    // Rows are located with each side's own stride and only the visible bytes are compared, so
    // padding may differ. The width is in bytes, not samples: 321 samples of 10 bits need 642.
    for (int y = 0; y < rows; ++y)
        if (std::memcmp(a + size_t(y) * size_t(aStride), b + size_t(y) * size_t(bStride),
                        size_t(widthBytes)) != 0)
            return false;
    return true;
}

TEST(VideoSwresamplePool, Yuv420pGoesIntoY420UntouchedWithItsColourAttachments) {
    // 641x361: odd luma and chroma sizes, rows shorter than the line size.
    // Both ways: a view of the frame's own buffers, and a copy of a frame without them.
    for (auto [w, h, copied] : {std::tuple{320, 240, false}, std::tuple{641, 361, false},
                                std::tuple{320, 240, true}, std::tuple{641, 361, true}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (copied ? " copied" : ""));
        // Stays the owner of the planes in both modes, so it has to live until the comparisons at
        // the end of the iteration.
        FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P, w, h);
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
        frame->sample_aspect_ratio = {4, 3};
        VideoSwresample converter;
        // The unowned wrapper is a temporary that is gone after this statement. A copied picture
        // can therefore not depend on it.
        auto buffer = convert(converter, copied ? unowned(frame.get()).get() : frame.get());
        // Equal plane addresses prove a view, different ones a copy. A missing image also makes
        // the left side false, so the null check further down is needed to tell that from a copy.
        EXPECT_EQ(imageOf(buffer) && imageOf(buffer)->plane(0).data == frame->data[0], !copied);
        EXPECT_FALSE(converter.isConverting());
        const platform::ImageBuffer* image = imageOf(buffer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(fourCCString(image->pixelFormat()), "y420");
        ASSERT_EQ(image->planeCount(), 3);
        // Chroma sizes round up, so the last odd column and row keep a sample: 641x361 gives
        // 321x181, where rounding down would give 320x180.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        EXPECT_TRUE(samePlane(image->plane(0).data, image->plane(0).bytesPerRow, frame->data[0],
                              frame->linesize[0], w, h));
        for (int p = 1; p < 3; ++p) {
            EXPECT_EQ(image->plane(p).width, cw);
            EXPECT_EQ(image->plane(p).height, ch);
            EXPECT_TRUE(samePlane(image->plane(p).data, image->plane(p).bytesPerRow, frame->data[p],
                                  frame->linesize[p], cw, ch))
                << "plane " << p;
        }
        const auto& att = image->attachments();
        EXPECT_EQ(att.yCbCrMatrix, std::optional<std::string>("ITU-R 709-2"));
        EXPECT_EQ(att.colorPrimaries, std::optional<std::string>("ITU-R 709-2"));
        EXPECT_EQ(att.transferFunction, std::optional<std::string>("ITU-R 709-2"));
        // The limited range must be present as an explicit false; an empty optional would not
        // compare equal.
        EXPECT_EQ(att.fullRangeVideo, std::optional<bool>(false));
        EXPECT_FALSE(buffer->isFullRangeVideo());
        EXPECT_EQ(buffer->aspectRatio(), (std::pair<double, double>(4, 3)));
        EXPECT_EQ(buffer->bitDepth(), 8);
    }
}

// 10- and 12-bit 4:2:0 go on as they are, samples in the low bits of their 16-bit words, with
// the bit depth the renderer scales them by.
TEST(VideoSwresamplePool, HighBitDepth420GoesOnUntouched) {
    struct Case {
        AVPixelFormat format;
        const char* buffer;
        int bitDepth;
    };
    for (const Case& c :
         {Case{AV_PIX_FMT_YUV420P10LE, "y4a0", 10}, Case{AV_PIX_FMT_YUV420P12LE, "y4c0", 12}}) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        // Odd in both directions, so the chroma planes must round up to 161x121. The range is left
        // unspecified here, and the buffer is still expected to be tagged as limited.
        FramePtr frame = patternFrame(c.format, 321, 241);
        frame->colorspace = AVCOL_SPC_BT2020_NCL;
        frame->color_trc = AVCOL_TRC_SMPTE2084;
        frame->color_primaries = AVCOL_PRI_BT2020;
        VideoSwresample converter;
        auto buffer = convert(converter, frame.get());
        EXPECT_FALSE(converter.isConverting());
        const platform::ImageBuffer* image = imageOf(buffer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(fourCCString(image->pixelFormat()), c.buffer);
        EXPECT_EQ(buffer->bitDepth(), c.bitDepth);
        ASSERT_EQ(buffer->planeCount(), 3);
        EXPECT_EQ(image->attachments().yCbCrMatrix, std::optional<std::string>("ITU-R 2020"));
        EXPECT_EQ(image->attachments().transferFunction,
                  std::optional<std::string>("SMPTE ST 2084 PQ"));
        EXPECT_EQ(image->attachments().fullRangeVideo, std::optional<bool>(false));
        // Two bytes per sample: 642 bytes for a luma row of 321, and 322 for a chroma row of 161.
        EXPECT_TRUE(samePlane(image->plane(0).data, image->plane(0).bytesPerRow, frame->data[0],
                              frame->linesize[0], 321 * 2, 241));
        for (int p = 1; p < 3; ++p) {
            EXPECT_EQ(image->plane(p).width, 161);
            EXPECT_EQ(image->plane(p).height, 121);
            EXPECT_TRUE(samePlane(image->plane(p).data, image->plane(p).bytesPerRow, frame->data[p],
                                  frame->linesize[p], 161 * 2, 121))
                << "plane " << p;
        }
    }
}

// A picture in reference-counted buffers is handed on without a copy: the pixel buffer shows
// the frame's own planes and holds a reference to them, so they outlive the decoder's frame.
TEST(VideoSwresamplePool, ReferenceCountedPicturesAreHandedOnWithoutACopy) {
    FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P, 320, 240);
    const uint8_t* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
    // An extra reference serves as a probe: it keeps the count readable after the frame and the
    // pixel buffer have let go of theirs.
    AVBufferRef* lumaBuffer = av_buffer_ref(frame->buf[0]);
    VideoSwresample converter;
    auto buffer = convert(converter, frame.get());
    const platform::ImageBuffer* image = imageOf(buffer);
    ASSERT_NE(image, nullptr);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(image->plane(p).data, planes[p]) << "plane " << p;
    // A view needs no pooled memory, so the pool may not exist at all; if it does, nothing may
    // have been returned to it.
    EXPECT_EQ(converter.pool() ? converter.pool()->idleCount() : 0u, 0u);
    frame.reset();  // the decoder moves on
    // Three holders existed after the conversion: frame, probe and pixel buffer. With the frame
    // gone, two remain, and a count of 1 would mean the buffer shows planes it does not hold.
    EXPECT_EQ(av_buffer_get_ref_count(lumaBuffer), 2) << "the pixel buffer lets the planes go";
    // The image pointer goes stale here, so nothing below may read through it. Only the probe is
    // left afterwards.
    buffer.reset();
    EXPECT_EQ(av_buffer_get_ref_count(lumaBuffer), 1);
    av_buffer_unref(&lumaBuffer);
}

// Every format the renderer cannot draw as it is goes through the scaler, whatever the full table
// maps it to; the drawable ones never do.
TEST(VideoSwresamplePool, OnlyDrawableFormatsSkipTheScaler) {
    struct Case {
        AVPixelFormat format;
        const char* buffer;
        bool scaled;
    };
    // The scaled cases end in one of two buffers by source depth: 420v for 8 bits, x420 for deeper
    // sources such as yuv422p10le or bgr48be.
    for (const Case& c :
         {Case{AV_PIX_FMT_YUV420P, "y420", false}, Case{AV_PIX_FMT_YUVJ420P, "y420", false},
          Case{AV_PIX_FMT_NV12, "420v", false}, Case{AV_PIX_FMT_P010LE, "x420", false},
          Case{AV_PIX_FMT_YUV420P10LE, "y4a0", false}, Case{AV_PIX_FMT_YUV420P12LE, "y4c0", false},
          Case{AV_PIX_FMT_BGRA, "BGRA", false}, Case{AV_PIX_FMT_YUYV422, "420v", true},
          Case{AV_PIX_FMT_UYVY422, "420v", true}, Case{AV_PIX_FMT_RGB24, "420v", true},
          Case{AV_PIX_FMT_BGR24, "420v", true}, Case{AV_PIX_FMT_RGBA, "420v", true},
          Case{AV_PIX_FMT_YUV444P, "420v", true}, Case{AV_PIX_FMT_GRAY8, "420v", true},
          Case{AV_PIX_FMT_YUVA444P, "420v", true}, Case{AV_PIX_FMT_YUV422P10LE, "x420", true},
          Case{AV_PIX_FMT_YUV444P10LE, "x420", true}, Case{AV_PIX_FMT_BGR48BE, "x420", true}}) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        FramePtr frame = patternFrame(c.format, 64, 48);
        // A new converter for each format, so isConverting cannot reflect a scaler set up by an
        // earlier case.
        VideoSwresample converter;
        auto buffer = convert(converter, frame.get());
        EXPECT_EQ(converter.isConverting(), c.scaled);
        const platform::ImageBuffer* image = imageOf(buffer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(fourCCString(image->pixelFormat()), c.buffer);
        EXPECT_TRUE(image->attachments().fullRangeVideo.has_value());
    }
}

TEST(VideoSwresamplePool, ANewSizeRebuildsThePoolOnce) {
    VideoSwresample converter;
    // Held, so a freed pool's address cannot be reused by its successor.
    std::vector<std::shared_ptr<platform::ImageBufferPool>> pools;
    // Repeats before and after the change separate the two claims: the same size keeps the pool, a
    // new size replaces it once and not on every picture.
    for (auto [w, h] : {std::pair{320, 240}, std::pair{320, 240}, std::pair{640, 360},
                        std::pair{640, 360}, std::pair{640, 360}}) {
        FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P, w, h);
        // Without reference-counted buffers the picture has to be copied, which is what brings the
        // pool into play; a view would leave it unused.
        auto buffer = convert(converter, unowned(frame.get()).get());
        ASSERT_NE(imageOf(buffer), nullptr);
        EXPECT_EQ(imageOf(buffer)->width(), w);
        // The buffer is released at the end of each iteration, after the pool has been noted, so
        // its memory is idle again before the next picture arrives.
        pools.push_back(converter.pool());
    }
    EXPECT_EQ(pools[0], pools[1]);
    EXPECT_NE(pools[1], pools[2]);
    EXPECT_EQ(pools[2], pools[3]);
    EXPECT_EQ(pools[3], pools[4]);
    // Released pictures went back to the current pool for reuse.
    EXPECT_GE(converter.pool()->idleCount(), 1u);
}

TEST(VideoSwresamplePool, PixelAspectFallsBackToSquare) {
    struct Case {
        AVRational sar;
        std::pair<double, double> aspect;
    };
    // One converter for all cases with format and size unchanged, so the aspect must be taken from
    // each picture and not kept from the one before.
    VideoSwresample converter;
    // Zero, negative and undefined ratios all count as square; only the last case is usable and
    // must pass through as 16:11.
    for (const Case& c : {Case{{0, 1}, {1, 1}}, Case{{0, 0}, {1, 1}}, Case{{-4, 3}, {1, 1}},
                          Case{{16, 0}, {1, 1}}, Case{{16, 11}, {16, 11}}}) {
        SCOPED_TRACE(std::to_string(c.sar.num) + "/" + std::to_string(c.sar.den));
        FramePtr frame = patternFrame(AV_PIX_FMT_NV12, 64, 48);
        frame->sample_aspect_ratio = c.sar;
        auto buffer = convert(converter, frame.get());
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->aspectRatio(), c.aspect);
    }
}

// A scaled odd-sized picture keeps its last column and row: luma as it was, neutral chroma for
// a grey source.
TEST(VideoSwresamplePool, ScaledOddSizeKeepsLastColumnAndRow) {
    // Grey has no chroma planes, so the scaler has to produce the chroma of the 420v buffer
    // itself.
    FramePtr frame = patternFrame(AV_PIX_FMT_GRAY8, 641, 361);
    VideoSwresample converter;
    auto buffer = convert(converter, frame.get());
    const platform::ImageBuffer* image = imageOf(buffer);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(fourCCString(image->pixelFormat()), "420v");
    const auto& luma = image->plane(0);
    const auto& chroma = image->plane(1);
    // Counted in Cb/Cr pairs, not bytes: (641+1)/2 = 321, so the last pair of a row starts at byte
    // 320*2.
    EXPECT_EQ(chroma.width, 321);
    EXPECT_EQ(chroma.height, 181);
    auto src = [&](int x, int y) {
        return frame->data[0][size_t(y) * size_t(frame->linesize[0]) + size_t(x)];
    };
    auto dst = [&](int x, int y) {
        return luma.data[size_t(y) * size_t(luma.bytesPerRow) + size_t(x)];
    };
    // Column 640 and row 360 are the last ones; a conversion working on an even 640x360 area would
    // miss both. A difference of 1 is left for rounding.
    for (int y = 0; y < 361; ++y) EXPECT_NEAR(dst(640, y), src(640, y), 1) << "row " << y;
    for (int x = 0; x < 641; ++x) EXPECT_NEAR(dst(x, 360), src(x, 360), 1) << "column " << x;
    const uint8_t* lastChromaRow = chroma.data + size_t(180) * size_t(chroma.bytesPerRow);
    EXPECT_NEAR(lastChromaRow[320 * 2], 128, 1);
    EXPECT_NEAR(lastChromaRow[320 * 2 + 1], 128, 1);
}

// The range of a stream can change without its format or size: the next picture is converted
// and tagged with the new one.
TEST(VideoSwresamplePool, RangeChangeWithoutNewSizeIsFollowed) {
    // Shared by all three pictures, so the second and third meet a scaler already set up for the
    // other range. Going back to limited range checks the change in both directions.
    VideoSwresample converter;
    for (AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG, AVCOL_RANGE_MPEG}) {
        FramePtr frame = patternFrame(AV_PIX_FMT_YUV444P, 64, 48);
        frame->color_range = range;
        auto buffer = convert(converter, frame.get());
        const platform::ImageBuffer* image = imageOf(buffer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->attachments().fullRangeVideo,
                  std::optional<bool>(range == AVCOL_RANGE_JPEG));
        // Same range in and out: luma passes unchanged, including values outside 16..235.
        EXPECT_TRUE(samePlane(image->plane(0).data, image->plane(0).bytesPerRow, frame->data[0],
                              frame->linesize[0], 64, 48));
    }
}

TEST(VideoSwresamplePool, UnscalableFormatBecomesAPixelBuffer) {
    // nv16 (semi-planar 4:2:2) has no platform format and the scaler does not read it.
    ASSERT_FALSE(sws_isSupportedInput(AV_PIX_FMT_NV16));
    // At 65 columns, 4:2:2 chroma needs 33 pairs; the height of 47 is not halved.
    FramePtr frame = patternFrame(AV_PIX_FMT_NV16, 65, 47);
    VideoSwresample converter;
    auto buffer = convert(converter, frame.get());
    // The pool makes platform image buffers only, so this fallback must not create one.
    EXPECT_EQ(converter.pool(), nullptr);
    auto* pixelBuffer = dynamic_cast<PixelBuffer*>(buffer.get());
    ASSERT_NE(pixelBuffer, nullptr);
    EXPECT_EQ(pixelBuffer->planeCount(), 2);
    // Interleaved chroma becomes a two-channel texture, so its width counts pairs while each pair
    // takes two bytes.
    EXPECT_EQ(pixelBuffer->formats(),
              (std::vector{GPUPixelFormat::r8Unorm, GPUPixelFormat::rg8Unorm}));
    // Chroma is half width but full height in 4:2:2; an odd width keeps its last chroma pair.
    EXPECT_EQ(pixelBuffer->widths(), (std::vector{65, 33}));
    EXPECT_EQ(pixelBuffer->heights(), (std::vector{47, 47}));
}

TEST(PixelBufferCopy, PlanesArePaddedCopiedAndRecycled) {
    FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P, 641, 361);
    frame->color_range = AVCOL_RANGE_JPEG;
    frame->colorspace = AVCOL_SPC_BT470BG;
    frame->sample_aspect_ratio = {0, 1};
    // The object pool is shared by the whole process, and earlier tests may have left entries.
    // Emptying it makes the exact counts below hold in any test order.
    ObjectPool::shared().removeAll();
    const GPUBuffer* firstLuma = nullptr;
    {
        // The inner block ends this buffer's life before the counts are checked, because its
        // destruction is what puts the GPU memory back into the pool.
        PixelBuffer buffer(frame.get());
        EXPECT_EQ(buffer.planeCount(), 3);
        EXPECT_EQ(buffer.formats(), std::vector<GPUPixelFormat>(3, GPUPixelFormat::r8Unorm));
        EXPECT_EQ(buffer.widths(), (std::vector{641, 321, 321}));
        EXPECT_EQ(buffer.heights(), (std::vector{361, 181, 181}));
        EXPECT_TRUE(buffer.isFullRangeVideo());
        EXPECT_EQ(buffer.yCbCrMatrix(), std::optional<std::string>("ITU-R 601-4"));
        EXPECT_EQ(buffer.aspectRatio(), (std::pair<double, double>(1, 1)));
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const int lineSize = buffer.lineSize()[size_t(p)];
            EXPECT_EQ(lineSize % PixelBuffer::kMinimumLinearTextureAlignment, 0);
            // Padding may widen a row but never cut it, so a source row with its own padding still
            // fits.
            EXPECT_GE(lineSize, frame->linesize[p]);
            const auto& gpu = buffer.dataWrap().data()[size_t(p)];
            ASSERT_NE(gpu, nullptr);
            EXPECT_GE(gpu->length(), size_t(lineSize) * size_t(buffer.heights()[size_t(p)]));
            EXPECT_TRUE(samePlane(gpu->contents(), lineSize, frame->data[p], frame->linesize[p],
                                  buffer.widths()[size_t(p)], buffer.heights()[size_t(p)]));
        }
        // Kept as an address for the later comparison. The pool holds the memory after the block,
        // so another allocation cannot take the same address meanwhile.
        firstLuma = buffer.dataWrap().data()[0].get();
    }
    // One entry for a picture of three planes: they are pooled together, not separately.
    EXPECT_EQ(ObjectPool::shared().count(PixelBuffer::kPoolKey), 1u);
    // Same picture, so the same layout and size, which lets it take the entry just returned. The
    // count of 0 below shows the entry was taken out and not shared.
    PixelBuffer again(frame.get());
    EXPECT_EQ(again.dataWrap().data()[0].get(), firstLuma) << "the pooled GPU memory is reused";
    EXPECT_EQ(ObjectPool::shared().count(PixelBuffer::kPoolKey), 0u);
}

TEST(PixelBufferCopy, StillImageMatchesTheScaler) {
    FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P, 96, 64);
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    PixelBuffer buffer(frame.get());
    auto still = buffer.makeImage();
    ASSERT_TRUE(still);
    // Three bytes per pixel without row padding, 18432 in total, so the byte-by-byte comparison
    // below can use one index for both pictures.
    ASSERT_EQ(still->rgb.size(), size_t(96 * 64 * 3));

    std::vector<uint8_t> ref(96 * 64 * 3);
    SwsContext* ctx = sws_getContext(96, 64, AV_PIX_FMT_YUV420P, 96, 64, AV_PIX_FMT_RGB24,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    const int* table = sws_getCoefficients(SWS_CS_ITU709);
    // Limited range in, full range out, with neutral brightness, contrast and saturation (1 << 16
    // is 1.0 in 16.16 fixed point). It must precede sws_scale, as a new context starts with BT.601
    // coefficients, not the BT.709 the frame is tagged with.
    sws_setColorspaceDetails(ctx, table, 0, table, 1, 0, 1 << 16, 1 << 16);
    // RGB24 is a single packed plane, so the other pointers and strides stay zero.
    uint8_t* dst[4] = {ref.data()};
    int stride[4] = {96 * 3};
    sws_scale(ctx, frame->data, frame->linesize, 0, 64, dst, stride);
    sws_freeContext(ctx);
    int maxError = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        maxError = std::max(maxError, std::abs(int(ref[i]) - int(still->rgb[i])));
    // One level is left for rounding; a wrong matrix or range would shift saturated colours by far
    // more.
    EXPECT_LE(maxError, 1);

    // rgb24 pictures are taken as they are.
    FramePtr rgb = patternFrame(AV_PIX_FMT_RGB24, 33, 17);
    // The PixelBuffer is a temporary destroyed at the end of this statement, so the still image
    // has to own its pixels.
    auto rgbStill = PixelBuffer(rgb.get()).makeImage();
    ASSERT_TRUE(rgbStill);
    EXPECT_TRUE(samePlane(rgbStill->rgb.data(), rgbStill->bytesPerRow, rgb->data[0],
                          rgb->linesize[0], 33 * 3, 17));
}

// With forceTransfer to a format the renderer cannot draw, pictures end up as PixelBuffers of
// that format.
TEST(PixelBufferCopy, ForcedTransferToRgbGivesPixelBuffers) {
    // The source is a format that normally skips the scaler, so isConverting being true below is
    // due to the forced target alone.
    VideoSwresample converter(AV_PIX_FMT_RGB24, true);
    FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P, 64, 48);
    auto buffer = convert(converter, frame.get());
    EXPECT_TRUE(converter.isConverting());
    auto* pixelBuffer = dynamic_cast<PixelBuffer*>(buffer.get());
    ASSERT_NE(pixelBuffer, nullptr);
    EXPECT_EQ(pixelBuffer->format(), AV_PIX_FMT_RGB24);
    EXPECT_EQ(pixelBuffer->planeCount(), 1);
}

TEST(VideoSwresamplePool, PicturesWithoutPixelsGiveFramesWithoutPictures) {
    // Calls the converter directly because the convert helper returns only the pixel buffer, and
    // the duration is checked here as well.
    VideoSwresample converter;
    FramePtr empty = test::allocFrame();  // no size, no format
    empty->pkt_duration = 40;
    ConvertResult result = converter.convertFrame(empty.get(), {1, 1000});
    ASSERT_TRUE(result.frame);
    // The timing of a picture survives even when there is nothing to draw: 40 units of 1/1000 s
    // stay 40.
    EXPECT_EQ(result.frame->duration(), 40);
    // The cast to a reference throws on another frame type, so a null pixel buffer here really
    // comes from a VideoVTBFrame.
    EXPECT_EQ(dynamic_cast<VideoVTBFrame&>(*result.frame).corePixelBuffer(), nullptr);
}

}  // namespace
}  // namespace zv
