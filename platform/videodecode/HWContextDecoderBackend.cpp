#include "platform/videodecode/HWContextDecoderBackend.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/videodecode/HWContextDecompressionSession.h"

namespace zv::platform {

namespace {

// The decoder's surface format on a device of `type`, or none when the decoder cannot use it.
AVPixelFormat surfaceFormatFor(const AVCodec* codec, AVHWDeviceType type) {
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (!config) return AV_PIX_FMT_NONE;
        if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) &&
            config->device_type == type)
            return config->pix_fmt;
    }
}

// libvdpau writes "Failed to open VDPAU backend" to stderr itself when no driver module is
// installed, and the viewer prints nothing of its own accord: so VDPAU is only tried when a
// driver module (other than the tracing shim) is there.
bool vdpauDriverInstalled() {
    std::vector<std::string> dirs = {"/usr/lib/x86_64-linux-gnu/vdpau",
                                     "/usr/lib/aarch64-linux-gnu/vdpau", "/usr/lib/vdpau",
                                     "/usr/lib64/vdpau"};
    if (const char* custom = std::getenv("VDPAU_DRIVER_PATH")) dirs.insert(dirs.begin(), custom);
    for (const auto& dir : dirs) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("libvdpau_", 0) == 0 && name.rfind("libvdpau_trace", 0) != 0)
                return true;
        }
    }
    return false;
}

// VAAPI first: it is the driver interface of most Linux GPUs; the others follow in FFmpeg's order.
std::vector<AVHWDeviceType> candidateTypes() {
    const AVCodec* codecs[] = {avcodec_find_decoder(AV_CODEC_ID_H264),
                               avcodec_find_decoder(AV_CODEC_ID_HEVC)};
    auto usable = [&](AVHWDeviceType type) {
        if (type == AV_HWDEVICE_TYPE_VDPAU && !vdpauDriverInstalled()) return false;
        for (const AVCodec* codec : codecs)
            if (codec && surfaceFormatFor(codec, type) != AV_PIX_FMT_NONE) return true;
        return false;
    };
    std::vector<AVHWDeviceType> out;
    if (usable(AV_HWDEVICE_TYPE_VAAPI)) out.push_back(AV_HWDEVICE_TYPE_VAAPI);
    for (AVHWDeviceType type = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE);
         type != AV_HWDEVICE_TYPE_NONE; type = av_hwdevice_iterate_types(type))
        if (type != AV_HWDEVICE_TYPE_VAAPI && usable(type)) out.push_back(type);
    return out;
}

}  // namespace

HWContextDecoderBackend::~HWContextDecoderBackend() {
    for (auto& device : probe_.devices) av_buffer_unref(&device.ref);
}

const HWContextDecoderBackend::Probe& HWContextDecoderBackend::probe() {
    if (probed_.load(std::memory_order_acquire)) return probe_;
    Probe found;
    for (AVHWDeviceType type : candidateTypes()) {
        AVBufferRef* ref = nullptr;
        const auto start = std::chrono::steady_clock::now();
        const int result = av_hwdevice_ctx_create(&ref, type, nullptr, nullptr, 0);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        const char* name = av_hwdevice_get_type_name(type);
        found.attempts.push_back({name ? name : "?", result, took.count()});
        if (result >= 0 && ref) found.devices.push_back({type, ref});
    }
    {
        std::lock_guard lock(mutex_);
        if (!probed_.load(std::memory_order_relaxed)) {
            probe_ = std::move(found);
            probed_.store(true, std::memory_order_release);
            return probe_;
        }
    }
    // Another caller published first; our devices are surplus.
    for (auto& device : found.devices) av_buffer_unref(&device.ref);
    return probe_;
}

std::vector<HWContextDecoderBackend::DeviceAttempt> HWContextDecoderBackend::deviceAttempts() {
    return probe().attempts;
}

bool HWContextDecoderBackend::isHardwareDecodeSupported(uint32_t codecType) {
    const AVCodec* codec = avcodec_find_decoder(codecIdOf(codecType));
    if (!codec) return false;
    for (const Device& device : probe().devices)
        if (surfaceFormatFor(codec, device.type) != AV_PIX_FMT_NONE) return true;
    return false;
}

bool HWContextDecoderBackend::isProfileDecodable(uint32_t codecType,
                                                 const std::vector<uint8_t>& record) {
    if (record.size() < 4) return false;
    if (codecType == kVideoCodecTypeH264) {
        // avcC: profile_idc at byte 1. Baseline, Main and High; High 10, 4:2:2 and 4:4:4 have no
        // hardware decoder in FFmpeg.
        const int profile = record[1];
        return profile == 66 || profile == 77 || profile == 100;
    }
    if (codecType == kVideoCodecTypeHEVC) {
        // hvcC: general_profile_idc in the low five bits of byte 1. Main, Main 10, Main Still.
        const int profile = record[1] & 0x1f;
        return profile == 1 || profile == 2 || profile == 3;
    }
    return false;
}

VideoDecompressionSessionResult HWContextDecoderBackend::createSession(
    const VideoFormatDescription& format, const DestinationImageAttributes&) {
    VideoDecompressionSessionResult out;
    const AVCodec* codec = avcodec_find_decoder(codecIdOf(format.codecType));
    if (!codec) {
        out.status = kDecodeCouldNotFindDecoderErr;
        out.reason = "no decoder for the codec";
        return out;
    }
    const Probe& devices = probe();
    if (devices.devices.empty()) {
        out.status = kDecodeCouldNotFindDecoderErr;
        out.reason = "no hardware video device";
        return out;
    }
    if (!isProfileDecodable(format.codecType, format.configurationRecord)) {
        out.status = kDecodeUnsupportedDataFormatErr;
        out.reason = "profile not decodable in hardware";
        return out;
    }
    // The destination attributes choose nothing here: the device's surfaces are bi-planar, and
    // the copy back keeps that layout at the stream's bit depth (NV12 or P010).
    for (const Device& device : devices.devices) {
        const AVPixelFormat surface = surfaceFormatFor(codec, device.type);
        if (surface == AV_PIX_FMT_NONE) continue;
        out = HWContextDecompressionSession::make(format, device.ref, surface);
        if (out.session) return out;
    }
    if (out.reason.empty()) out.reason = "no hardware device decodes the codec";
    if (out.status == kDecodeNoErr) out.status = kDecodeCouldNotFindDecoderErr;
    return out;
}

std::shared_ptr<VideoDecoderBackend> defaultVideoDecoderBackend() {
    static const auto backend = std::make_shared<HWContextDecoderBackend>();
    return backend;
}

}  // namespace zv::platform
