#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "engine/model/AVError.h"
#include "engine/model/AudioFrame.h"
#include "engine/model/LogLevel.h"
#include "engine/model/MediaStates.h"
#include "engine/model/ObjectPool.h"
#include "engine/model/OrvOptions.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "engine/model/Packet.h"
#include "platform/dispatch/Log.h"

namespace zv {
namespace {

TEST(ObjectPool, ReturnsPooledObjectOnceThenMakesNew) {
    ObjectPool pool;
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_unique<int>(0);
    };
    auto a = std::make_unique<int>(42);
    int* raw = a.get();
    // Ownership moves into the pool here, so `a` is empty afterwards and only `raw` can still
    // identify the object.
    pool.comeback(std::move(a), "K");
    auto first = pool.object<int>("K", make);
    EXPECT_EQ(first.get(), raw);
    EXPECT_EQ(made, 0);
    // The pool's one object is still held by `first`, so the factory has to run.
    auto second = pool.object<int>("K", make);
    EXPECT_EQ(made, 1);
}

TEST(ObjectPool, WrongTypeUnderKeyIsReplacedByNewObject) {
    ObjectPool pool;
    pool.comeback(std::make_unique<double>(1.0), "K");
    bool made = false;
    auto got = pool.object<int>("K", [&] {
        made = true;
        return std::make_unique<int>(7);
    });
    EXPECT_TRUE(made);
    EXPECT_EQ(*got, 7);
    // Neither the double nor the new int is left under the key: the mismatched object is gone, and
    // the new one belongs to the caller.
    EXPECT_EQ(pool.count("K"), 0u);
}

TEST(Packet, FillsPositionFromPtsOrDts) {
    struct Case {
        int64_t pts, dts, expected;
    };
    // With both timestamps set, pts wins (1000 over 900); with pts unset, dts supplies the
    // position (900).
    for (auto c : {Case{1000, 900, 1000}, Case{AV_NOPTS_VALUE, 900, 900}}) {
        Packet p;
        p.corePacket()->pts = c.pts;
        p.corePacket()->dts = c.dts;
        p.corePacket()->duration = 40;
        p.fill();
        EXPECT_EQ(p.position(), c.expected);
        EXPECT_EQ(p.duration(), 40);
    }
}

TEST(Packet, ReleaseReturnsRecordWithoutPayloadToPool) {
    ObjectPool::shared().removeAll();
    AVPacket* record = nullptr;
    {
        Packet p;
        // The pointer outlives `p` only because the pool keeps the released record alive, which
        // makes the address comparison below meaningful.
        record = p.corePacket();
        ASSERT_EQ(av_new_packet(record, 128), 0);
    }
    EXPECT_EQ(ObjectPool::shared().count(Packet::kPoolKey), 1u);
    Packet reused;
    EXPECT_EQ(reused.corePacket(), record);
    // The 128-byte payload was dropped on release, so a reused record starts empty and carries no
    // bytes of the previous packet.
    EXPECT_EQ(reused.corePacket()->size, 0);
    EXPECT_EQ(reused.corePacket()->data, nullptr);
}

TEST(AudioFrame, ReusesLargerPlanesAndGrowsSmallerOnes) {
    ObjectPool::shared().removeAll();
    const uint8_t* plane0 = nullptr;
    {
        AudioFrame big(8192, 2);
        plane0 = big.dataWrap().data()[0];
    }
    {
        AudioFrame small(4096, 2);
        EXPECT_EQ(small.dataWrap().data()[0], plane0);
        // The reported sizes are those of the planes really held, 8192, not the 4096 asked for.
        // Code that needs the amount of valid audio can't take it from here.
        EXPECT_EQ(small.dataWrap().size(), (std::vector<int>{8192, 8192}));
    }
    // The pooled planes hold 8192 bytes, too few for 16384, so both are replaced by larger ones.
    AudioFrame bigger(16384, 2);
    EXPECT_EQ(bigger.dataWrap().size(), (std::vector<int>{16384, 16384}));
    EXPECT_EQ(bigger.timebase(), (Timebase{1, 1}));
}

TEST(ByteDataWrap, SameSizeListKeepsBlocks) {
    ByteDataWrap wrap;
    wrap.setSize({64, 64});
    // Copies the list of block addresses, so the comparison shows whether the second call with
    // equal sizes allocated anew.
    auto before = wrap.data();
    wrap.setSize({64, 64});
    EXPECT_EQ(wrap.data(), before);
    wrap.setSize({64});
    EXPECT_EQ(wrap.data().size(), 1u);
}

TEST(ErrorCodes, TextsAndRange) {
    EXPECT_STREQ(description(OrvPlayerErrorCode::readFrame), "unknown");
    EXPECT_STREQ(description(OrvPlayerErrorCode::formatOpenInput), "avformat can't open input");
    EXPECT_STREQ(description(OrvPlayerErrorCode::videoTracksUnplayable),
                 "VideoTracks are not even playable.");
    // 18 is the highest raw value that converts; 19 and -1 lie just outside the range and give an
    // empty optional instead of an invalid enumerator.
    EXPECT_EQ(orvPlayerErrorCode(18), OrvPlayerErrorCode::subtitleFormatUnSupport);
    EXPECT_FALSE(orvPlayerErrorCode(19).has_value());
    EXPECT_FALSE(orvPlayerErrorCode(-1).has_value());
    EXPECT_FALSE(mediaPlaybackState(6).has_value());
    EXPECT_EQ(mediaLoadState(2), MediaLoadState::playable);
    EXPECT_FALSE(mediaLoadState(3).has_value());
}

TEST(ErrorCodes, LibraryResultBecomesUnderlyingError) {
    // The outer error carries the player's own domain, code and text, while the library's result
    // -2 survives unchanged as the underlying error.
    auto error = makeError(OrvPlayerErrorCode::formatOpenInput, -2);
    EXPECT_EQ(error->domain(), "OrvPlayerErrorDomain");
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(error->description(), "avformat can't open input");
    auto underlying = error->underlying();
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(underlying->domain(), "FFmpegDomain");
    EXPECT_EQ(underlying->code(), -2);
    char text[512] = {0};
    // The expected text is fetched at run time because the wording for system error numbers
    // differs between platforms.
    av_strerror(-2, text, sizeof(text));
    EXPECT_EQ(underlying->description(), text);
}

TEST(AVErrorValues, TryAgainAndEndOfFile) {
    // EAGAIN's number depends on the platform, so it is compared through the macro, whereas the
    // end-of-file code is a fixed number in FFmpeg.
    EXPECT_EQ(AVError::tryAgain().code, AVERROR(EAGAIN));
    EXPECT_EQ(AVError::endOfFile().code, -541478725);
    EXPECT_EQ(AVError(AVERROR_EOF), AVError::endOfFile());
    EXPECT_FALSE(AVError::endOfFile().message.empty());
}

TEST(LogLevel, FilterPassesOnlyMessagesAtOrAboveImportance) {
    EXPECT_EQ(logLevel(48), LogLevel::debug);
    // Only exact level values convert; 47 is not rounded to the neighbouring 48.
    EXPECT_FALSE(logLevel(47).has_value());
    // The level is shared by the whole process, so it is saved here and restored at the end to
    // keep later tests unaffected.
    auto saved = OrvOptions::logLevel.load();
    OrvOptions::logLevel = LogLevel::debug;
    // Larger numbers mean less important messages: with the filter at 48, 56 is held back while 48
    // itself and 16 pass.
    EXPECT_FALSE(logLevelPasses(56));
    EXPECT_TRUE(logLevelPasses(48));
    EXPECT_TRUE(logLevelPasses(16));
    OrvOptions::logLevel = saved;
}

// What the media library says goes to the "ffmpeg" log category, one line each, and only what
// passes the level filter; nothing reaches stderr unless that category is asked for.
TEST(LogLevel, TheLibrarysLinesGoToItsLogCategory) {
    std::vector<std::pair<std::string, std::string>> said;
    auto previous = platform::setLogSink([&](std::string_view category, std::string_view text) {
        said.emplace_back(category, text);
    });
    const auto saved = OrvOptions::logLevel.load();
    OrvOptions::logLevel = LogLevel::warning;
    installFFmpegLogCallback();
    av_log(nullptr, AV_LOG_ERROR, "moov atom not found\n");
    av_log(nullptr, AV_LOG_DEBUG, "a detail nobody asked for\n");
    OrvOptions::logLevel = saved;
    platform::setLogSink(std::move(previous));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].first, "ffmpeg");
    EXPECT_EQ(said[0].second, "moov atom not found");
}

}  // namespace
}  // namespace zv
