/*
 * Fills a table of shader pairs and output formats once, at construction, then picks an entry by
 * plane count, bit depth and transfer. The device passed in turns that entry into a pipeline. The
 * encoder's device supplies the buffers for the geometry arrays, asked for by this object's
 * address and a slot. drawIndexed sets no vertex buffers itself, so encodeGeometry has to succeed
 * on the same encoder first.
 */
#include "video/DisplayModel.h"

#include "platform/gpu/GPUDevice.h"

namespace zv {

namespace {
// All three buffers are requested under the same owner pointer; the slot tells them apart.
enum BufferSlot { kPositions, kTexCoords, kIndices };
}

DisplayModel::DisplayModel(bool sphere) {
    const char* vertex = sphere ? "mapSphereTexture" : "mapTexture";
    using platform::ColorFormat;
    yuv = {vertex, "displayYUVTexture", ColorFormat::bgra8Unorm};
    yuvp010LE = {vertex, "displayYUVTexture", ColorFormat::bgr10a2Unorm};
    nv12 = {vertex, "displayNV12Texture", ColorFormat::bgra8Unorm};
    p010LE = {vertex, "displayNV12Texture", ColorFormat::bgr10a2Unorm};
    bgra = {vertex, "displayTexture", ColorFormat::bgra8Unorm};
    for (int deep = 0; deep < 2; ++deep) {
        const ColorFormat format = deep ? ColorFormat::bgr10a2Unorm : ColorFormat::bgra8Unorm;
        nv12ToneMapped[0][deep] = {vertex, "displayNV12ToneMappedPQ", format};
        yuvToneMapped[0][deep] = {vertex, "displayYUVToneMappedPQ", format};
        nv12ToneMapped[1][deep] = {vertex, "displayNV12ToneMappedHLG", format};
        yuvToneMapped[1][deep] = {vertex, "displayYUVToneMappedHLG", format};
    }
}

const platform::RenderPipelineDescriptor& DisplayModel::pipelineDescriptor(
    int planeCount, int bitDepth, ToneMapping::Transfer transfer) const {
    // Above 8 bits the picture is drawn into a 10-bit target.
    const int deep = bitDepth > 8 ? 1 : 0;
    // Tone-mapped variants exist for two and three planes only: three planes at 10 bits in HLG
    // give yuvToneMapped[1][1], while a one-plane PQ picture falls through to bgra.
    if (transfer != ToneMapping::Transfer::sdr) {
        const int hlg = transfer == ToneMapping::Transfer::hlg ? 1 : 0;
        if (planeCount == 2) return nv12ToneMapped[hlg][deep];
        if (planeCount == 3) return yuvToneMapped[hlg][deep];
    }
    if (planeCount == 2) return bitDepth > 8 ? p010LE : nv12;
    if (planeCount == 3) return bitDepth > 8 ? yuvp010LE : yuv;
    // Bit depth is not looked at here, so this output stays 8-bit even for a deeper picture.
    return bgra;
}

std::shared_ptr<platform::RenderPipeline> DisplayModel::pipeline(
    platform::GPUDevice& device, int planeCount, int bitDepth,
    ToneMapping::Transfer transfer) const {
    return device.makeRenderPipeline(pipelineDescriptor(planeCount, bitDepth, transfer));
}

bool DisplayModel::encodeGeometry(platform::RenderEncoder& encoder) const {
    auto* device = encoder.device();
    if (!device) return false;
    auto pos = device->ownedBuffer(this, kPositions, positions_.data(),
                                   positions_.size() * sizeof(float), "posBuffer");
    auto uv = device->ownedBuffer(this, kTexCoords, texCoords_.data(),
                                  texCoords_.size() * sizeof(float), "uvBuffer");
    // Checked before the encoder is touched, so a failure leaves its winding and vertex buffers as
    // they were.
    if (!pos || !uv) return false;
    encoder.setFrontFacingWinding(platform::Winding::clockwise);
    encoder.setVertexBuffer(*pos, 0, 0);
    encoder.setVertexBuffer(*uv, 0, 1);
    return true;
}

void DisplayModel::drawIndexed(platform::RenderEncoder& encoder) const {
    auto* device = encoder.device();
    auto index = device ? device->ownedBuffer(this, kIndices, indices_.data(),
                                              indices_.size() * sizeof(uint16_t), "indexBuffer")
                        : nullptr;
    // The draw is skipped silently: the caller gets no result to test.
    if (!index) return;
    encoder.drawIndexedPrimitives(primitiveType_, indexCount(), *index, 0);
}

}  // namespace zv
