#pragma once
// The reference our colour tests compare with: FFmpeg's scaler turning a decoded picture into RGB
// with its most exact settings, and a comparison that looks at the pixels away from colour edges
// (where a matrix, range or rounding fault shows) apart from all pixels (where subsampling blurs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace zv::test {

struct RGBImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // tightly packed
    const uint8_t* at(int x, int y) const {
        return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    }
};

// swscale's own conversion of the source to RGB, with its most exact settings.
inline RGBImage swscaleReference(const AVFrame* f, AVPixelFormat format, AVColorSpace matrix,
                                 bool fullRange) {
    RGBImage out;
    out.width = f->width;
    out.height = f->height;
    out.rgb.resize(size_t(f->width) * size_t(f->height) * 3);
    SwsContext* ctx =
        sws_getContext(f->width, f->height, format, f->width, f->height, AV_PIX_FMT_RGB24,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                       nullptr, nullptr, nullptr);
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return out;
    const int* table =
        sws_getCoefficients(matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(matrix));
    sws_setColorspaceDetails(ctx, table, fullRange, table, 1, 0, 1 << 16, 1 << 16);
    uint8_t* dst[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {f->width * 3, 0, 0, 0};
    sws_scale(ctx, f->data, f->linesize, 0, f->height, dst, dstStride);
    sws_freeContext(ctx);
    return out;
}

// Pixels whose 11x11 neighbourhood in the reference is (nearly) one colour. Beyond five pixels from
// a colour edge neither 4:2:0 subsampling nor the bicubic chroma filter (four taps at chroma
// resolution) reaches, so any error there is a matrix, range or rounding fault.
inline std::vector<bool> flatMask(const RGBImage& ref) {
    constexpr int kRadius = 5;
    constexpr int kLevels = 3;  // a gentle ramp still counts as flat
    std::vector<bool> mask(size_t(ref.width) * size_t(ref.height), false);
    for (int y = kRadius; y < ref.height - kRadius; ++y)
        for (int x = kRadius; x < ref.width - kRadius; ++x) {
            const uint8_t* c = ref.at(x, y);
            bool flat = true;
            for (int dy = -kRadius; dy <= kRadius && flat; ++dy)
                for (int dx = -kRadius; dx <= kRadius && flat; ++dx) {
                    const uint8_t* n = ref.at(x + dx, y + dy);
                    for (int k = 0; k < 3; ++k)
                        if (std::abs(int(n[k]) - int(c[k])) > kLevels) flat = false;
                }
            mask[size_t(y) * size_t(ref.width) + size_t(x)] = flat;
        }
    return mask;
}

struct Comparison {
    int maxFlat = 0;      // largest channel error over the flat pixels
    double meanAll = 0;   // mean channel error over every pixel
    double coverage = 0;  // share of pixels that are flat
};

inline Comparison compare(const RGBImage& ref, const RGBImage& got, const std::vector<bool>& mask) {
    Comparison c;
    size_t flat = 0;
    double sum = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint8_t* a = ref.at(x, y);
            const uint8_t* b = got.at(x, y);
            const bool inMask = mask[size_t(y) * size_t(ref.width) + size_t(x)];
            flat += inMask;
            for (int k = 0; k < 3; ++k) {
                const int e = std::abs(int(a[k]) - int(b[k]));
                sum += e;
                if (inMask) c.maxFlat = std::max(c.maxFlat, e);
            }
        }
    c.meanAll = sum / double(ref.rgb.size());
    c.coverage = double(flat) / double(size_t(ref.width) * size_t(ref.height));
    return c;
}

}  // namespace zv::test
