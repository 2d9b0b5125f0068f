/*
 * Turns a decoded picture into one render pass: its planes become textures, its colour standard
 * and range choose a conversion matrix and offset, and the display model issues the draw calls.
 * draw gathers the textures, the pipeline and any tone curves before it opens the encoder, so a
 * missing one ends the call with no pass begun. The conversion tables live as long as the process,
 * because uniform buffers and scaled copies are both looked up by a table's address. clear and
 * draw share one pass descriptor and set its target, load action and colour again on each call.
 */
#include "video/MetalRender.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/gpu/GPUDevice.h"
#include "platform/gpu/RenderEncoder.h"
#include "video/MetalTexture.h"
#include "video/PlaneDisplayModel.h"
#include "video/ToneMapping.h"
#include "video/VRBoxDisplayModel.h"
#include "video/VRDisplayModel.h"

namespace zv {

namespace {

constexpr float kVideoRangeLuma = 1.1643835f;    // 255 / 219
constexpr float kVideoRangeChroma = 1.1383928f;  // 255 / 224

// Cb adds nothing to red and Cr nothing to blue, so those two factors have no field. Mind the
// order: green comes first for Cb, red first for Cr.
struct Coefficients {
    float cbG, cbB, crR, crG;
};
constexpr Coefficients k601{-0.3441363f, 1.772f, 1.402f, -0.7141363f};
constexpr Coefficients k709{-0.1873243f, 1.8556f, 1.5748f, -0.4681243f};

// Fills the Y', Cb and Cr columns in turn, each closed by a padding zero. For 709 video range the
// blue factor of Cb is 1.8556 * 1.1383928 = 2.1124.
constexpr ColorMatrix matrixOf(float y, Coefficients c, float chroma) {
    return {y, y, y, 0, 0, c.cbG * chroma, c.cbB * chroma, 0, c.crR * chroma, c.crG * chroma, 0, 0};
}

const char* kBT709 = "ITU-R 709-2";
const char* kBT2020 = "ITU-R 2020";

// Clears to black of this alpha.
void setClearColor(platform::RenderPassDescriptor& pass, float alpha) {
    pass.clearColor[0] = pass.clearColor[1] = pass.clearColor[2] = 0;
    pass.clearColor[3] = alpha;
}

// Uniform buffers of the constant tables, one per share group, keyed by the table's address.
std::shared_ptr<platform::DeviceBuffer> constantBuffer(platform::GPUDevice& device,
                                                       const void* table, size_t length,
                                                       const char* label) {
    return device.ownedBuffer(table, 0, table, length, label);
}

}  // namespace

const ColorMatrix MetalRender::colorConversion601VideoRangeMatrix =
    matrixOf(kVideoRangeLuma, k601, kVideoRangeChroma);
const ColorMatrix MetalRender::colorConversion601FullRangeMatrix = matrixOf(1, k601, 1);
const ColorMatrix MetalRender::colorConversion709VideoRangeMatrix =
    matrixOf(kVideoRangeLuma, k709, kVideoRangeChroma);
const ColorMatrix MetalRender::colorConversion709FullRangeMatrix = matrixOf(1, k709, 1);
// Written out in matrixOf's layout; the video-range chroma is the full-range one times 255 / 224,
// as in 1.8814 * 1.1383928 = 2.14177.
const ColorMatrix MetalRender::colorConversion2020VideoRangeMatrix = {
    1.1643835f, 1.1643835f, 1.1643835f, 0,           0, -0.18732254f,
    2.1417723f, 0,          1.678674f,  -0.6504207f, 0, 0};
const ColorMatrix MetalRender::colorConversion2020FullRangeMatrix = {
    1, 1, 1, 0, 0, -0.16455f, 1.8814f, 0, 1.4746f, -0.57135f, 0, 0};
// Added to the sample before the matrix: -16 / 255 takes video-range black to zero, and -128 / 255
// centres chroma on zero in both ranges.
const ColorOffset MetalRender::colorOffsetVideoRangeMatrix = {-0.0627451f, -0.5019608f, -0.5019608f,
                                                              0};
const ColorOffset MetalRender::colorOffsetFullRangeMatrix = {0, -0.5019608f, -0.5019608f, 0};

const ColorMatrix& MetalRender::colorMatrix(const std::optional<std::string>& yCbCrMatrix,
                                            bool fullRange) {
    // This compares the text, not pointers, and an empty optional equals neither name, so an
    // untagged picture falls through to BT.601.
    if (yCbCrMatrix == kBT709)
        return fullRange ? colorConversion709FullRangeMatrix : colorConversion709VideoRangeMatrix;
    if (yCbCrMatrix == kBT2020)
        return fullRange ? colorConversion2020FullRangeMatrix : colorConversion2020VideoRangeMatrix;
    return fullRange ? colorConversion601FullRangeMatrix : colorConversion601VideoRangeMatrix;
}

const ColorOffset& MetalRender::colorOffset(bool fullRange) {
    return fullRange ? colorOffsetFullRangeMatrix : colorOffsetVideoRangeMatrix;
}

namespace {
// For 10 bits this is 65535 / 1023 = 64.06, so a full sample, read as 1023 / 65535 = 0.0156, comes
// back to 1.
float lowBitsScale(int bitDepth) { return 65535.0f / float((1 << bitDepth) - 1); }

// The scaled tables by (table, depth); their addresses stay put, so the device keeps one uniform
// buffer for each.
template <class Table>
const Table& scaledTable(const Table& table, int bitDepth, bool matrix) {
    // Each Table type gets its own lock and map. The key holds the address of the unscaled table,
    // so pass only tables that live as long as the process; a temporary's address could later
    // match another table's entry.
    static std::mutex mutex;
    static std::map<std::pair<const void*, int>, std::unique_ptr<Table>> tables;
    std::lock_guard lock(mutex);
    // A first request inserts an empty slot, filled below. Entries are never erased and sit behind
    // pointers, so the returned reference stays valid after the lock is released.
    auto& slot = tables[{&table, bitDepth}];
    if (!slot) {
        const float s = lowBitsScale(bitDepth);
        slot = std::make_unique<Table>(table);
        // For 10 bits the chroma offset becomes -0.5019608 / 64.06 = -0.00784, while matrix
        // entries grow by 64.06; padding zeros stay zero.
        for (float& v : *slot) v = matrix ? v * s : v / s;
    }
    return *slot;
}
}  // namespace

const ColorMatrix& MetalRender::lowBitsMatrix(const ColorMatrix& matrix, int bitDepth) {
    return scaledTable(matrix, bitDepth, true);
}

const ColorOffset& MetalRender::lowBitsOffset(const ColorOffset& offset, int bitDepth) {
    return scaledTable(offset, bitDepth, false);
}

const DisplayModel& MetalRender::displayModel(DisplayEnum display) {
    switch (display) {
        case DisplayEnum::vr:
            return VRDisplayModel::shared();
        case DisplayEnum::vrBox:
            return VRBoxDisplayModel::shared();
        case DisplayEnum::plane:
            break;
    }
    // Reached by plane, and by a value outside the enumerators.
    return PlaneDisplayModel::shared();
}

void MetalRender::clear(const platform::Drawable& drawable) {
    platform::GPUDevice* device = platform::GPUDevice::current();
    if (!device) return;
    renderPassDescriptor_.colorAttachment = &drawable;
    renderPassDescriptor_.loadAction = platform::LoadAction::clear;
    setClearColor(renderPassDescriptor_, 0);
    {
        // No draw call is needed, as the load action does the clearing. The braces destroy the
        // encoder before the drawable is presented.
        platform::RenderEncoder encoder(device, renderPassDescriptor_);
        encoder.endEncoding();
    }
    if (drawable.onPresent) drawable.onPresent();
    device->commitAndWait();
}

bool MetalRender::draw(const BufferProtocol& pixelBuffer, DisplayEnum display,
                       const platform::Drawable& drawable, const SphereView& view) {
    // Made before the pass begins; this vector then holds the textures until the commit at the end
    // has returned.
    auto textures = pixelBuffer.makeTextures(textureCache_);
    renderPassDescriptor_.colorAttachment = &drawable;
    renderPassDescriptor_.loadAction = platform::LoadAction::clear;
    // The picture lies on opaque black: the view's pixels go to the screen with their alpha
    // (the widget's through Qt's composition into the window), and the bars beside a fitted
    // picture must be black on every way there, not holes in the window.
    setClearColor(renderPassDescriptor_, 1);
    platform::GPUDevice* device = platform::GPUDevice::current();
    if (textures.empty() || !device) return false;

    const DisplayModel& model = displayModel(display);
    const int planeCount = pixelBuffer.planeCount();
    // PQ and HLG pictures are tone-mapped for the screen; every other picture takes the plain
    // conversion, untouched.
    const std::optional<ToneMapping::Uniforms> toneMapping = ToneMapping::forPicture(pixelBuffer);
    const ToneMapping::Transfer transfer =
        toneMapping ? ToneMapping::transferOf(*toneMapping) : ToneMapping::Transfer::sdr;
    // The transfer is part of the choice, so an HDR picture and an SDR one of the same plane
    // layout ask for different variants.
    auto pipeline = model.pipeline(*device, planeCount, pixelBuffer.bitDepth(), transfer);
    if (!pipeline) return false;
    // The tone-mapped curves' tables are made once per transfer and peak, for the share group.
    const std::vector<uint32_t>* curves = nullptr;
    if (toneMapping) {
        curves =
            &device->lookupTextures(ToneMapping::curveKey(*toneMapping), ToneMapping::kCurveEntries,
                                    ToneMapping::kCurveCount, [&](float* texels) {
                                        const auto table = ToneMapping::curveTable(*toneMapping);
                                        std::copy(table.begin(), table.end(), texels);
                                    });
        // Checked before the encoder opens, so an incomplete set of curves leaves no half-made
        // pass.
        if (curves->size() != size_t(ToneMapping::kCurveCount)) return false;
    }

    platform::RenderEncoder encoder(device, renderPassDescriptor_);
    if (!encoder.isValid()) return false;
    // Filled aside and stored only at the end, so a failed draw leaves lastDraw_ describing the
    // last successful one.
    DrawReport report;
    encoder.pushDebugGroup("RenderFrame");
    encoder.setRenderPipelineState(*pipeline);
    encoder.setFragmentSamplerState(device->linearSampler(), 0);
    report.pipeline = &pipeline->descriptor;
    for (size_t i = 0; i < textures.size(); ++i) {
        auto* texture = dynamic_cast<MetalTexture*>(textures[i].get());
        // A texture of another class is passed over and not counted; the others keep their own
        // index as texture unit.
        if (!texture) continue;
        texture->texture().setLabel("texture" + std::to_string(i));
        encoder.setFragmentTexture(texture->texture(), int(i));
        ++report.textureCount;
    }
    // A single-plane picture needs no Y'CbCr conversion, so the report's matrix and offset stay
    // null.
    if (planeCount > 1) {
        const bool fullRange = pixelBuffer.isFullRangeVideo();
        // Two-plane pictures use the unscaled tables at any depth.
        const bool lowBits = planeCount == 3 && pixelBuffer.bitDepth() > 8;
        const ColorMatrix& matrix =
            lowBits ? lowBitsMatrix(colorMatrix(pixelBuffer.yCbCrMatrix(), fullRange),
                                    pixelBuffer.bitDepth())
                    : colorMatrix(pixelBuffer.yCbCrMatrix(), fullRange);
        // Scale both tables or neither. Video-range white in 10 bits is 940: 940 / 65535 -
        // 0.0627451 / 64.06 = 0.01336, times 1.1643835 * 64.06 gives 0.997.
        const ColorOffset& offset =
            lowBits ? lowBitsOffset(colorOffset(fullRange), pixelBuffer.bitDepth())
                    : colorOffset(fullRange);
        // Both references name process-long tables, not local copies, so the address finds the
        // same buffer on the next picture and the report's pointers outlast this call.
        auto matrixBuffer =
            constantBuffer(*device, &matrix, sizeof matrix, "colorConversionMatrix");
        auto offsetBuffer = constantBuffer(*device, &offset, sizeof offset, "colorOffset");
        if (matrixBuffer && offsetBuffer) {
            encoder.setFragmentBuffer(*matrixBuffer, 0, 0);
            encoder.setFragmentBuffer(*offsetBuffer, 0, 1);
            report.matrix = &matrix;
            report.offset = &offset;
        }
        if (toneMapping) {
            encoder.setFragmentBytes(&*toneMapping, sizeof *toneMapping, 2);
            // curves is set here, since the same toneMapping test guarded its lookup above; each
            // curve takes the next unit from kToneCurvesUnit on.
            for (size_t i = 0; i < curves->size(); ++i)
                encoder.setFragmentLookupTexture((*curves)[i],
                                                 platform::ShaderLibrary::kToneCurvesUnit + int(i));
            report.toneMapping = toneMapping;
        }
    }
    model.draw(encoder, view);
    encoder.popDebugGroup();
    // Read after the model has drawn, as this count comes from the encoder.
    report.drawCalls = encoder.drawCount();
    encoder.endEncoding();
    if (drawable.onPresent) drawable.onPresent();
    // Waiting keeps the plane textures from being refilled for the next picture while the GPU
    // still reads them.
    if (drawable.waitUntilDrawn)
        device->commitAndWait();
    else
        device->commit();
    lastDraw_ = report;
    return true;
}

}  // namespace zv
