#pragma once
// The FFmpeg hardware backend: opens the hardware video devices FFmpeg offers on Linux (VAAPI
// first, then VDPAU, CUDA and whatever else the H.264 and HEVC decoders can use) once per
// process, and makes sessions that decode on the first device whose type the codec supports.
//
// Threads: any thread. The device list is probed without a lock (two racing first callers may
// both probe; one result is kept) and published under `mutex_`; no FFmpeg call runs under it.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/videodecode/VideoDecoderBackend.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace zv::platform {

class HWContextDecoderBackend final : public VideoDecoderBackend {
  public:
    HWContextDecoderBackend() = default;
    ~HWContextDecoderBackend() override;
    HWContextDecoderBackend(const HWContextDecoderBackend&) = delete;
    HWContextDecoderBackend& operator=(const HWContextDecoderBackend&) = delete;

    bool isHardwareDecodeSupported(uint32_t codecType) override;
    VideoDecompressionSessionResult createSession(
        const VideoFormatDescription& format,
        const DestinationImageAttributes& attributes) override;

    // What opening each candidate device type did, in the order tried.
    struct DeviceAttempt {
        std::string type;
        int result = 0;  // av_hwdevice_ctx_create's answer
        double milliseconds = 0;
    };
    std::vector<DeviceAttempt> deviceAttempts();

    // Profiles some FFmpeg hardware decoder handles (from the configuration record); the driver
    // still has the last word when the first key frame reaches it.
    static bool isProfileDecodable(uint32_t codecType, const std::vector<uint8_t>& record);

  private:
    struct Device {
        AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
        AVBufferRef* ref = nullptr;  // owned
    };
    struct Probe {
        std::vector<Device> devices;
        std::vector<DeviceAttempt> attempts;
    };
    // Opens the devices on first use; later calls answer from the published probe.
    const Probe& probe();

    std::atomic<bool> probed_{false};  // written once under mutex_; read: any thread
    std::mutex mutex_;                 // guards probe_ while it is published
    Probe probe_;
};

}  // namespace zv::platform
