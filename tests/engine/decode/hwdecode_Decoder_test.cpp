// VideoHardwareDecode over a fake session backend fed with real H.264 and HEVC packets: positions,
// loop passes, the NAL rewrite end to end, failures on key and non-key samples, seeks and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/decode/DecodeTestSupport.h"
#include "engine/decode/DecoderFactory.h"
#include "engine/decode/VideoHardwareDecode.h"
#include "engine/decode/hwdecode_FakeBackend.h"
#include "engine/model/VideoVTBFrame.h"

namespace zv::test {
namespace {

// Re-frames a length-prefixed sample from 4-byte to 3-byte NAL lengths.
std::vector<uint8_t> narrowToThreeBytes(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 4 <= size) {
        const size_t n = (size_t(data[at]) << 24) | (size_t(data[at + 1]) << 16) |
                         (size_t(data[at + 2]) << 8) | data[at + 3];
        at += 4;
        out.push_back(uint8_t(n >> 16));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
        out.insert(out.end(), data + at, data + at + n);
        at += n;
    }
    return out;
}

std::vector<int64_t> positionsOf(const std::vector<std::shared_ptr<MEFrame>>& frames) {
    std::vector<int64_t> out;
    for (const auto& f : frames) out.push_back(f->position());
    return out;
}

class HardwareDecoder : public ::testing::TestWithParam<const char*> {
  protected:
    void open(const std::string& name, FakeBehaviour behaviour = {}) {
        path = mediaPath(name);
        demuxer = std::make_unique<TestDemuxer>(path);
        ASSERT_TRUE(demuxer->isOpen());
        track = demuxer->track(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(track);
        backend = std::make_shared<FakeBackend>(behaviour);
        options = std::make_shared<OrvOptions>();
        packets = demuxer->all(track);
        ASSERT_FALSE(packets.empty());
    }
    std::shared_ptr<VideoHardwareDecode> makeDecoder() {
        auto made = DecompressionSession::make(track->stream()->codecpar, *options, backend);
        if (!made.session) return nullptr;
        return std::make_shared<VideoHardwareDecode>(track, options, made.session, backend);
    }
    // Every packet, then the drain; stops at the first failed call and reports it.
    std::vector<std::shared_ptr<MEFrame>> decodeAll(VideoHardwareDecode& decoder,
                                                    ErrorPtr* error = nullptr) {
        std::vector<std::shared_ptr<MEFrame>> frames;
        for (const auto& p : packets) {
            auto r = decoder.decodePacket(p->corePacket());
            if (!r.ok()) {
                if (error) *error = r.error;
                return frames;
            }
            frames.insert(frames.end(), r.frames.begin(), r.frames.end());
        }
        auto r = decoder.drain();
        frames.insert(frames.end(), r.frames.begin(), r.frames.end());
        return frames;
    }
    std::vector<int64_t> sortedPts() const {
        std::vector<int64_t> out;
        for (const auto& p : packets) out.push_back(p->corePacket()->pts);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string path;
    std::unique_ptr<TestDemuxer> demuxer;
    std::shared_ptr<AssetTrack> track;
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<OrvOptions> options;
    std::vector<std::shared_ptr<Packet>> packets;
};

// Each picture is positioned at its own packet's timestamp although the session hands pictures
// out later and reordered; nothing is lost at the end of the input.
TEST_P(HardwareDecoder, PicturesCarryTheirOwnPacketsTimingInPresentationOrder) {
    ZV_REQUIRE_MEDIA(mediaPath(GetParam()));
    for (size_t holdBack : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(holdBack);
        FakeBehaviour behaviour;
        behaviour.holdBack = holdBack;
        open(GetParam(), behaviour);
        auto decoder = makeDecoder();
        ASSERT_TRUE(decoder);
        auto frames = decodeAll(*decoder);
        ASSERT_EQ(int(frames.size()), referenceFrameCount(path, AVMEDIA_TYPE_VIDEO, 1));
        EXPECT_EQ(positionsOf(frames), sortedPts());
        for (const auto& f : frames) {
            auto* v = dynamic_cast<VideoVTBFrame*>(f.get());
            ASSERT_TRUE(v && v->corePixelBuffer());
            EXPECT_EQ(v->duration(), packets[0]->corePacket()->duration);
            EXPECT_GT(v->size(), 0);
            EXPECT_EQ(v->timebase(), track->timebase());
            EXPECT_EQ(v->corePixelBuffer()->width(), 320);
        }
        const auto& last = frames.back();
        EXPECT_EQ(decoder->lastPosition(), last->position() + last->duration());
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, HardwareDecoder, ::testing::Values("av_h264_aac.mp4", "hevc.mp4"));

class HardwareDecoderH264 : public HardwareDecoder {
  protected:
    void SetUp() override { ZV_REQUIRE_MEDIA(mediaPath("av_h264_aac.mp4")); }
};

// A clip remuxed to 3-byte NAL lengths: the session gets 4-byte samples it can decode, before
// and after a seek (the rebuilt session detects the 3-byte lengths again).
TEST_F(HardwareDecoderH264, ThreeByteNALLengthsDecodeBeforeAndAfterASeek) {
    open("av_h264_aac.mp4");
    std::vector<std::vector<uint8_t>> originals;
    for (auto& p : packets) {
        AVPacket* pkt = p->corePacket();
        originals.emplace_back(pkt->data, pkt->data + pkt->size);
        auto narrow = narrowToThreeBytes(pkt->data, size_t(pkt->size));
        ASSERT_LT(narrow.size(), size_t(pkt->size));
        std::copy(narrow.begin(), narrow.end(), pkt->data);
        pkt->size = int(narrow.size());
    }
    AVCodecParameters* par = track->stream()->codecpar;
    par->extradata[4] = 0xFE;
    const int expected = int(packets.size());

    auto decoder = makeDecoder();
    ASSERT_TRUE(decoder && decoder->session()->isConvertNALSize());
    EXPECT_EQ(int(decodeAll(*decoder).size()), expected);
    decoder->flushCodec();
    ASSERT_TRUE(decoder->session() && decoder->session()->isConvertNALSize());
    EXPECT_EQ(int(decodeAll(*decoder).size()), expected);

    const auto seen = backend->samplesSeen();
    ASSERT_EQ(seen.size(), 2 * originals.size());
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], originals[i % originals.size()]) << "sample " << i;
    EXPECT_EQ(par->extradata[4], 0xFE);
    for (const auto& f : backend->formatsSeen()) EXPECT_EQ(f.configurationRecord[4], 0xFF);
}

// The demuxer marks the first key packet of a new loop pass with the discard flag; that pass
// continues where the last one ended.
TEST_F(HardwareDecoderH264, LoopPassContinuesFromTheLastPosition) {
    open("av_h264_aac.mp4");
    auto decoder = makeDecoder();
    ASSERT_TRUE(decoder);
    const auto first = positionsOf(decodeAll(*decoder));
    const int64_t end = decoder->lastPosition();
    ASSERT_GT(end, 0);

    packets.front()->corePacket()->flags |= AV_PKT_FLAG_DISCARD;
    const auto second = positionsOf(decodeAll(*decoder));
    const int64_t offset = end - packets.front()->corePacket()->pts;
    EXPECT_EQ(decoder->startTime(), offset);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i], first[i] + offset) << i;
    EXPECT_EQ(second.front(), end);

    // A new run starts from the packets' own timestamps again.
    decoder->prepareToDecode();
    EXPECT_EQ(decoder->startTime(), 0);
    EXPECT_EQ(decoder->lastPosition(), 0);
}

// A failure on a key frame fails the call; the frames of earlier packets were delivered.
TEST_F(HardwareDecoderH264, KeyFrameFailureFailsTheCall) {
    for (int failingKey : {0, 1}) {
        SCOPED_TRACE(failingKey);
        FakeBehaviour behaviour;
        behaviour.failOnKeySample = failingKey;
        open("av_h264_aac.mp4", behaviour);
        auto decoder = makeDecoder();
        ASSERT_TRUE(decoder);
        ErrorPtr error;
        auto frames = decodeAll(*decoder, &error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), int64_t(OrvPlayerErrorCode::codecVideoReceiveFrame));
        EXPECT_EQ(backend->sessionsMade.load(), 1) << "no rebuild on a key-frame failure";
        EXPECT_EQ(frames.empty(), failingKey == 0);
    }
}

// A failure on a non-key frame rebuilds the session silently: the next key frame decodes again
// and positions keep rising, also in a loop pass.
TEST_F(HardwareDecoderH264, NonKeyFailureRebuildsTheSessionAndPositionsContinue) {
    FakeBehaviour behaviour;
    behaviour.failOnNonKeySample = 30;  // in the second GOP
    open("av_h264_aac.mp4", behaviour);
    auto decoder = makeDecoder();
    ASSERT_TRUE(decoder);
    ErrorPtr error;
    auto frames = decodeAll(*decoder, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(backend->sessionsMade.load(), 2);
    const auto positions = positionsOf(frames);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_LT(frames.size(), packets.size()) << "pictures up to the next key frame are lost";
    // Every picture from the third key frame on is there.
    int keys = 0;
    int64_t thirdKey = -1;
    for (const auto& p : packets) {
        if ((p->corePacket()->flags & AV_PKT_FLAG_KEY) && ++keys == 3)
            thirdKey = p->corePacket()->pts;
    }
    ASSERT_GE(thirdKey, 0);
    std::set<int64_t> got(positions.begin(), positions.end());
    for (int64_t pts : sortedPts()) {
        if (pts >= thirdKey) {
            EXPECT_TRUE(got.count(pts)) << pts;
        }
    }

    // The same failure in a loop pass does not send positions back to the packets' timestamps.
    backend->nonKeySamples = 0;
    const int64_t end = decoder->lastPosition();
    packets.front()->corePacket()->flags |= AV_PKT_FLAG_DISCARD;
    auto loop = positionsOf(decodeAll(*decoder, &error));
    EXPECT_FALSE(error);
    ASSERT_FALSE(loop.empty());
    EXPECT_EQ(loop.front(), end);
    EXPECT_TRUE(std::is_sorted(loop.begin(), loop.end()));
    EXPECT_GE(loop.back(), end + thirdKey);
}

// Pictures handed out on the session's own thread still belong to the call that produced them.
TEST_F(HardwareDecoderH264, AsynchronousDecompressionLosesNoPicture) {
    FakeBehaviour behaviour;
    behaviour.asynchronous = true;
    open("av_h264_aac.mp4", behaviour);
    options->asynchronousDecompression = true;
    auto decoder = makeDecoder();
    ASSERT_TRUE(decoder);
    auto frames = decodeAll(*decoder);
    EXPECT_EQ(positionsOf(frames), sortedPts());
}

// A session that cannot be rebuilt, after a seek or after a failure on a non-key frame, fails the
// next packet, so that the pipeline hands the stream to software at once; a closed decoder gives
// nothing and fails nothing.
TEST_F(HardwareDecoderH264, ASessionThatCannotBeRebuiltFailsTheNextPacket) {
    struct Case {
        const char* what;
        int failOnNonKeySample;  // -1: the rebuild comes from a seek
    };
    for (const Case& c : {Case{"seek", -1}, Case{"non-key failure", 30}}) {
        SCOPED_TRACE(c.what);
        FakeBehaviour behaviour;
        behaviour.refuseSessionsFrom = 1;  // the first session only
        behaviour.failOnNonKeySample = c.failOnNonKeySample;
        open("av_h264_aac.mp4", behaviour);
        auto decoder = makeDecoder();
        ASSERT_TRUE(decoder);
        ErrorPtr error;
        size_t decoded = 0;
        if (c.failOnNonKeySample < 0) {
            decoded = decodeAll(*decoder, &error).size();
            ASSERT_FALSE(error);
            decoder->flushCodec();
            EXPECT_EQ(decoder->lastPosition(), 0);
        } else {
            // Up to and with the failing packet, whose pictures are lost without a failure.
            int nonKey = 0;
            for (const auto& p : packets) {
                auto r = decoder->decodePacket(p->corePacket());
                ASSERT_TRUE(r.ok());
                decoded += r.frames.size();
                if (!(p->corePacket()->flags & AV_PKT_FLAG_KEY) && nonKey++ == c.failOnNonKeySample)
                    break;
            }
        }
        EXPECT_GT(decoded, 0u);
        EXPECT_EQ(decoder->session(), nullptr);
        EXPECT_EQ(backend->createCalls.load(), 2);
        auto next = decoder->decodePacket(packets.front()->corePacket());
        ASSERT_FALSE(next.ok()) << "the next packet goes to software";
        EXPECT_EQ(next.error->code(), int64_t(OrvPlayerErrorCode::codecVideoReceiveFrame));
        EXPECT_EQ(decoder->fallbackReason(),
                  "the hardware decoder could not rebuild its session: fake refuses");

        decoder->closeDecoder();
        auto closed = decoder->decodePacket(packets.front()->corePacket());
        EXPECT_TRUE(closed.ok());
        EXPECT_TRUE(closed.frames.empty());
    }
}

TEST_F(HardwareDecoderH264, FactoryGivesTheHardwareDecoderOnlyWhenASessionIsMade) {
    open("av_h264_aac.mp4");
    std::string why;
    auto decoder = DecoderFactory::makeDecoderOn(track, options, backend, &why);
    EXPECT_TRUE(decoder->isHardwareDecoder());
    EXPECT_TRUE(why.empty());

    options->hardwareDecodeH264 = false;
    decoder = DecoderFactory::makeDecoderOn(track, options, backend, &why);
    EXPECT_FALSE(decoder->isHardwareDecoder());
    EXPECT_EQ(why, "hardware decoding of H.264 is off");
    EXPECT_EQ(DecoderFactory::whyNotHardware(*decoder), why);

    auto audio =
        DecoderFactory::makeDecoderOn(demuxer->track(AVMEDIA_TYPE_AUDIO), options, backend, &why);
    EXPECT_FALSE(audio->isHardwareDecoder());
    EXPECT_EQ(backend->createCalls.load(), 1);
}

}  // namespace
}  // namespace zv::test
