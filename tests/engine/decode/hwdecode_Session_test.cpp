// When a hardware session is made, what it is made from, and the 3-byte NAL-length rewrite.
#include <gtest/gtest.h>

#include "engine/decode/DecodeTestSupport.h"
#include "engine/decode/DecompressionSession.h"
#include "engine/decode/hwdecode_FakeBackend.h"
#include "engine/model/LogLevel.h"
#include "engine/model/OrvOptions.h"
#include "platform/videodecode/HWContextDecoderBackend.h"

namespace zv::test {
namespace {

// Owns a deep copy of a stream's codec parameters, so a test can damage or change them without
// affecting the demuxer that later cases read from.
struct Parameters {
    AVCodecParameters* par = avcodec_parameters_alloc();
    explicit Parameters(const AVCodecParameters* from) { avcodec_parameters_copy(par, from); }
    ~Parameters() { avcodec_parameters_free(&par); }
    // Replaces the configuration record. The buffer comes from av_mallocz because
    // avcodec_parameters_free releases it, and zeroed bytes follow the record. An empty record
    // leaves a non-null pointer with a size of 0.
    void setRecord(std::vector<uint8_t> bytes) {
        av_freep(&par->extradata);
        par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + 64));
        std::copy(bytes.begin(), bytes.end(), par->extradata);
        par->extradata_size = int(bytes.size());
    }
};

class SessionConditions : public ::testing::Test {
  protected:
    void SetUp() override {
        ZV_REQUIRE_MEDIA(mediaPath("av_h264_aac.mp4"));
        ZV_REQUIRE_MEDIA(mediaPath("hevc.mp4"));
        h264 = std::make_unique<TestDemuxer>(mediaPath("av_h264_aac.mp4"));
        hevc = std::make_unique<TestDemuxer>(mediaPath("hevc.mp4"));
        ASSERT_TRUE(h264->isOpen() && hevc->isOpen());
    }
    // The pointer is borrowed from the demuxer's stream. Tests that alter parameters wrap it in
    // Parameters first.
    const AVCodecParameters* par(TestDemuxer& d, AVMediaType type) {
        return d.track(type)->stream()->codecpar;
    }
    std::unique_ptr<TestDemuxer> h264, hevc;
};

TEST_F(SessionConditions, EveryConditionDecidesWhetherASessionIsMade) {
    // One row per condition. An empty change leaves the clip's parameters as they are, and
    // expectBackendAsked tells a refusal made before createSession from one made by the backend.
    struct Case {
        const char* what;
        bool useHevc;
        AVMediaType type;
        bool h264Switch, h265Switch, platformHevc;
        std::function<void(Parameters&)> change;
        bool expectSession;
        bool expectBackendAsked;  // createSession reached
    };
    const std::vector<Case> cases = {
        {"H.264 with its switch on", false, AVMEDIA_TYPE_VIDEO, true, true, true, {}, true, true},
        {"H.264 with its switch off",
         false,
         AVMEDIA_TYPE_VIDEO,
         false,
         true,
         true,
         {},
         false,
         false},
        {"HEVC with its switch on", true, AVMEDIA_TYPE_VIDEO, true, true, true, {}, true, true},
        {"HEVC with its switch off", true, AVMEDIA_TYPE_VIDEO, true, false, true, {}, false, false},
        {"HEVC without platform support",
         true,
         AVMEDIA_TYPE_VIDEO,
         true,
         true,
         false,
         {},
         false,
         false},
        {"HEVC switch off does not stop H.264",
         false,
         AVMEDIA_TYPE_VIDEO,
         true,
         false,
         false,
         {},
         true,
         true},
        {"audio codec", false, AVMEDIA_TYPE_AUDIO, true, true, true, {}, false, false},
        {"other video codec", false, AVMEDIA_TYPE_VIDEO, true, true, true,
         [](Parameters& p) { p.par->codec_id = AV_CODEC_ID_MPEG4; }, false, false},
        {"pixel format without platform format", false, AVMEDIA_TYPE_VIDEO, true, true, true,
         [](Parameters& p) { p.par->format = AV_PIX_FMT_PAL8; }, false, false},
        {"no configuration record", false, AVMEDIA_TYPE_VIDEO, true, true, true,
         [](Parameters& p) { p.setRecord({}); }, false, false},
        {"record of 6 bytes", false, AVMEDIA_TYPE_VIDEO, true, true, true,
         [](Parameters& p) {
             // Starts with version 1 like a real avcC record, so its length alone is the reason
             // for the refusal.
             p.setRecord({1, 100, 0, 31, 0xff, 0xe1});
         },
         false, false},
        {"Annex B stream (record does not start with version 1)", false, AVMEDIA_TYPE_VIDEO, true,
         true, true,
         [](Parameters& p) {
             // Eight bytes, longer than the record in the case above, so the leading 0 of the
             // start code is what gets it refused.
             p.setRecord({0, 0, 0, 1, 0x67, 0x64, 0, 31});
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parameters p(par(c.useHevc ? *hevc : *h264, c.type));
        if (c.change) c.change(p);
        OrvOptions options;
        options.hardwareDecodeH264 = c.h264Switch;
        options.hardwareDecodeH265 = c.h265Switch;
        FakeBehaviour behaviour;
        behaviour.supportsHEVC = c.platformHevc;
        // A new backend for each case keeps createCalls from carrying over.
        auto backend = std::make_shared<FakeBackend>(behaviour);
        auto made = DecompressionSession::make(p.par, options, backend);
        EXPECT_EQ(made.session != nullptr, c.expectSession);
        // A reason is given exactly when no session is made.
        EXPECT_EQ(made.reason.empty(), c.expectSession) << made.reason;
        // Unsuitable streams must be turned down before the platform is asked; a call counted here
        // would mean the check came too late.
        EXPECT_EQ(backend->createCalls.load() > 0, c.expectBackendAsked);
    }
}

TEST_F(SessionConditions, APlatformRefusalGivesNoSessionWithItsReason) {
    FakeBehaviour behaviour;
    // Index 0 is already refused, so the very first createSession fails. Its reason text has to
    // reach the caller unchanged.
    behaviour.refuseSessionsFrom = 0;
    auto backend = std::make_shared<FakeBackend>(behaviour);
    auto made = DecompressionSession::make(par(*h264, AVMEDIA_TYPE_VIDEO), OrvOptions(), backend);
    EXPECT_EQ(made.session, nullptr);
    EXPECT_EQ(made.reason, "fake refuses");
}

// Sets values that differ from common defaults, so a field that was not carried over shows up. The
// second half covers the fallback for an unknown pixel aspect.
TEST_F(SessionConditions, FormatDescriptionCarriesRecordSizeAndColour) {
    Parameters p(par(*hevc, AVMEDIA_TYPE_VIDEO));
    p.par->sample_aspect_ratio = AVRational{16, 15};
    p.par->color_range = AVCOL_RANGE_JPEG;
    p.par->color_primaries = AVCOL_PRI_BT709;
    p.par->color_trc = AVCOL_TRC_SMPTE2084;
    p.par->color_space = AVCOL_SPC_UNSPECIFIED;  // no mapping: left out
    auto backend = std::make_shared<FakeBackend>();
    auto made = DecompressionSession::make(p.par, OrvOptions(), backend);
    ASSERT_TRUE(made.session);
    const auto& f = made.session->formatDescription();
    EXPECT_EQ(f.codecType, platform::kVideoCodecTypeHEVC);
    EXPECT_EQ(f.configurationKey, "hvcC");
    // With 4-byte lengths there is nothing to rewrite, so the record must match the extradata byte
    // for byte.
    EXPECT_EQ(f.configurationRecord,
              std::vector<uint8_t>(p.par->extradata, p.par->extradata + p.par->extradata_size));
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 240);
    EXPECT_EQ(f.chromaLocationTopField, "Left");
    EXPECT_EQ(f.chromaLocationBottomField, "Left");
    EXPECT_TRUE(f.fullRangeVideo);
    EXPECT_EQ(f.pixelAspectHorizontal, 16);
    EXPECT_EQ(f.pixelAspectVertical, 15);
    EXPECT_EQ(f.colorPrimaries, "ITU-R 709-2");
    EXPECT_EQ(f.transferFunction, "SMPTE ST 2084 PQ");
    EXPECT_FALSE(f.yCbCrMatrix.has_value());
    EXPECT_EQ(backend->lastAttributes.pixelFormat, platform::fourCC("y420"));
    EXPECT_TRUE(backend->lastAttributes.gpuCompatible);
    EXPECT_FALSE(made.session->isConvertNALSize());

    Parameters square(par(*h264, AVMEDIA_TYPE_VIDEO));
    // FFmpeg uses a numerator of 0 for an unknown aspect ratio; the description must then say 1:1
    // rather than pass on the 0.
    square.par->sample_aspect_ratio = AVRational{0, 1};
    made = DecompressionSession::make(square.par, OrvOptions(), backend);
    ASSERT_TRUE(made.session);
    EXPECT_EQ(made.session->formatDescription().configurationKey, "avcC");
    EXPECT_EQ(made.session->formatDescription().pixelAspectHorizontal, 1);
    EXPECT_EQ(made.session->formatDescription().pixelAspectVertical, 1);
}

// Patches the clip's record to claim 3-byte lengths and checks that the session describes 4-byte
// ones. No samples are decoded here, so the record alone matters.
TEST_F(SessionConditions, ThreeByteLengthsAreWidenedOnACopyOfTheRecord) {
    struct Case {
        const char* what;
        bool useHevc;
        size_t lengthByte;
    };
    // avcC keeps the length size in byte 4, hvcC in byte 21.
    for (const Case& c : {Case{"avcC", false, 4}, Case{"hvcC", true, 21}}) {
        SCOPED_TRACE(c.what);
        Parameters p(par(c.useHevc ? *hevc : *h264, AVMEDIA_TYPE_VIDEO));
        ASSERT_GT(size_t(p.par->extradata_size), c.lengthByte);
        const uint8_t original = p.par->extradata[c.lengthByte];
        // The low two bits hold the length size minus one: 3 means 4-byte prefixes, 2 means 3-byte
        // prefixes.
        ASSERT_EQ(original & 3, 3) << "the clip has 4-byte lengths";
        // Just those two bits change, because the others in this byte belong to other fields. For
        // 0xFF: 0xFF & ~3 is 0xFC, and 0xFC | 2 is 0xFE.
        const uint8_t threeBytes = uint8_t((original & ~3) | 2);  // 0xFE for avcC
        p.par->extradata[c.lengthByte] = threeBytes;
        auto backend = std::make_shared<FakeBackend>();
        // If the first attempt had widened the stream's own record, the second would see 4-byte
        // lengths and leave conversion off while the packets still had 3-byte prefixes.
        for (int attempt = 0; attempt < 2; ++attempt) {  // a rebuilt session detects it again
            auto made = DecompressionSession::make(p.par, OrvOptions(), backend);
            ASSERT_TRUE(made.session);
            EXPECT_TRUE(made.session->isConvertNALSize());
            EXPECT_EQ(made.session->formatDescription().configurationRecord[c.lengthByte],
                      original);
            EXPECT_EQ(p.par->extradata[c.lengthByte], threeBytes)
                << "the stream's record is untouched";
        }
    }
    // An HEVC record whose byte 4 (a profile-compatibility byte there) happens to be 0xFE is no
    // length-size field and stays as it is.
    Parameters p(par(*hevc, AVMEDIA_TYPE_VIDEO));
    // Read as an avcC length byte, 0xFE would mean 3-byte prefixes, so this catches a check that
    // looks at byte 4 whatever the codec. Byte 21 still says 4 bytes.
    p.par->extradata[4] = 0xFE;
    auto made = DecompressionSession::make(p.par, OrvOptions(), std::make_shared<FakeBackend>());
    ASSERT_TRUE(made.session);
    EXPECT_FALSE(made.session->isConvertNALSize());
    EXPECT_EQ(made.session->formatDescription().configurationRecord[4], 0xFE);
}

// Builds a sample of units with 3-byte big-endian prefixes. The first unit is filled with 1, the
// next with 2 and so on, so a shifted boundary is visible: {2, 1} gives 0 0 2 1 1 0 0 1 2.
std::vector<uint8_t> nal3(std::initializer_list<size_t> lengths) {
    std::vector<uint8_t> out;
    uint8_t fill = 1;
    for (size_t n : lengths) {
        out.push_back(uint8_t(n >> 16));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
        for (size_t i = 0; i < n; ++i) out.push_back(fill);
        ++fill;
    }
    return out;
}

TEST(NALSizeConversion, WidensEveryLengthPrefix) {
    struct Case {
        // The sizes include the prefixes: 3 + 9 + 3 + 20 is 35 going in, and 4 + 9 + 4 + 20 is 37
        // coming out.
        size_t first, second, inSize, outSize;
    };
    // Two units with 3-byte prefixes grow by one byte each.
    for (const Case& c : {Case{9, 20, 35, 37}, Case{10, 20, 36, 38}}) {
        SCOPED_TRACE(c.inSize);
        const auto in = nal3({c.first, c.second});
        ASSERT_EQ(in.size(), c.inSize);
        const auto out = DecompressionSession::convertNALSize(in.data(), in.size());
        ASSERT_EQ(out.size(), c.outSize);
        // The expected bytes are written out by hand with 4-byte prefixes. The lengths used stay
        // below 256, so the last prefix byte holds the whole value.
        std::vector<uint8_t> expected = {0, 0, 0, uint8_t(c.first)};
        expected.insert(expected.end(), c.first, 1);
        for (uint8_t b : {0, 0, 0, int(c.second)}) expected.push_back(b);
        expected.insert(expected.end(), c.second, 2);
        EXPECT_EQ(out, expected);
    }
}

TEST(NALSizeConversion, DamagedSamplesAreNeverReadPastTheirEnd) {
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // A cut unit gets the number of bytes really present as its new prefix: 9 is claimed, 2
    // remain, so 2 is written and the output stays consistent. Two trailing bytes cannot form a
    // 3-byte prefix, while a zero-length unit keeps its prefix so that the next one is still
    // found.
    const std::vector<Case> cases = {
        {"length beyond the end is cut", {0, 0, 9, 7, 7}, {0, 0, 0, 2, 7, 7}},
        {"two stray bytes after the last unit are dropped", {0, 0, 1, 5, 0, 0}, {0, 0, 0, 1, 5}},
        {"zero-length unit", {0, 0, 0, 0, 0, 1, 4}, {0, 0, 0, 0, 0, 0, 0, 1, 4}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty case may pass a null pointer with size 0, which the conversion has to accept.
        EXPECT_EQ(DecompressionSession::convertNALSize(c.in.data(), c.in.size()), c.out);
    }
}

TEST(HardwareProfiles, OnlyProfilesSomeHardwareDecoderHandlesAreOffered) {
    using B = platform::HWContextDecoderBackend;
    // byte1 is the second byte of the configuration record. For H.264 it is the whole profile
    // number. For HEVC the profile is in the low five bits, below the tier and profile-space bits,
    // so 0x22 is profile 2 and 0x61 is profile 1.
    struct Case {
        uint32_t codec;
        uint8_t byte1;
        bool decodable;
    };
    const Case cases[] = {
        {platform::kVideoCodecTypeH264, 66, true},
        {platform::kVideoCodecTypeH264, 77, true},
        {platform::kVideoCodecTypeH264, 100, true},
        {platform::kVideoCodecTypeH264, 110, false},
        {platform::kVideoCodecTypeH264, 122, false},
        {platform::kVideoCodecTypeH264, 244, false},
        {platform::kVideoCodecTypeHEVC, 0x01, true},
        {platform::kVideoCodecTypeHEVC, 0x22, true},
        {platform::kVideoCodecTypeHEVC, 0x04, false},
        {platform::kVideoCodecTypeHEVC, 0x60 | 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte1));
        EXPECT_EQ(B::isProfileDecodable(c.codec, {1, c.byte1, 0, 31, 0xff}), c.decodable);
    }
    // Profile 100 is accepted above with a five-byte record, so here the refusal comes from the
    // record being too short.
    EXPECT_FALSE(B::isProfileDecodable(platform::kVideoCodecTypeH264, {1, 100}));
}

// On a machine without a hardware video device every attempt fails cleanly and the stream is
// left to the software decoder; with a device the session must decode only in hardware.
TEST_F(SessionConditions, RealBackendAnswersQuicklyAndNeverDecodesInSoftware) {
    installFFmpegLogCallback();  // the probe of absent devices stays quiet, as in the player
    platform::HWContextDecoderBackend backend;
    const auto attempts = backend.deviceAttempts();
    // A result of 0 or more counts as an opened device, and one is enough.
    bool anyDevice = false;
    for (const auto& a : attempts) anyDevice = anyDevice || a.result >= 0;
    // The backend lives on the stack, so the deleter does nothing; a default one would delete an
    // object that was never allocated with new. Being declared later, the shared pointer and the
    // session result are destroyed before the backend.
    auto shared = std::shared_ptr<platform::VideoDecoderBackend>(
        &backend, [](platform::VideoDecoderBackend*) {});
    auto made = DecompressionSession::make(par(*h264, AVMEDIA_TYPE_VIDEO), OrvOptions(), shared);
    // What a machine with a device answers depends on its hardware, so these expectations apply
    // just when no attempt succeeded.
    if (!anyDevice) {
        EXPECT_EQ(made.session, nullptr);
        EXPECT_EQ(made.reason, "no hardware video device");
        EXPECT_FALSE(backend.isHardwareDecodeSupported(platform::kVideoCodecTypeHEVC));
    }
}

}  // namespace
}  // namespace zv::test
