/*
 * Builds libavformat streams in memory, shapes their fields by hand and checks what AssetTrack
 * derives from them: names, sizes, rates, rotation and colour. Each table row pairs a function
 * that fills in the stream with one that inspects the resulting track, and the loop gives every
 * row a fresh stream. The track is made only after the shaping, so a row must set everything it
 * needs beforehand. Translations come from a lookup installed for the length of the table test.
 * The last two tests cover streams that yield no track and the values read from a real file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/decode/DecodeTestSupport.h"
#include "engine/model/LocalizedStrings.h"
#include "engine/model/OrvOptions.h"

namespace zv {
namespace {

// A format context with one stream that a case shapes by hand.
struct FakeStream {
    FakeStream() {
        context = avformat_alloc_context();
        stream = avformat_new_stream(context, nullptr);
    }
    // The stream belongs to the context, so freeing the context also frees the stream with its
    // metadata and side data. Rows take this object by reference, since a copy would free the same
    // context twice.
    ~FakeStream() { avformat_free_context(context); }
    void meta(const char* key, const char* value) { av_dict_set(&stream->metadata, key, value, 0); }
    void rotateMatrix(double clockwiseDegrees) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        // This call writes all nine entries, so the newly allocated side data needs no clearing
        // first.
        av_display_rotation_set(matrix, clockwiseDegrees);
    }
    AVFormatContext* context;
    AVStream* stream;
};

struct Case {
    const char* name;
    std::function<void(FakeStream&)> shape;
    std::function<void(const AssetTrack&)> check;
};

// Baseline that a row applies first and then overrides. It sets no duration, frame count, frame
// rate or aspect ratio, so rows about those start from what avformat_new_stream leaves.
void video(FakeStream& s) {
    s.stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    s.stream->codecpar->width = 720;
    s.stream->codecpar->height = 576;
    s.stream->codecpar->format = AV_PIX_FMT_YUV420P;
    s.stream->time_base = {1, 90000};
}
void audio(FakeStream& s) {
    s.stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    s.stream->codecpar->format = AV_SAMPLE_FMT_FLTP;
    s.stream->time_base = {1, 48000};
}

// Holds the lookup for one scope. The destructor takes it out again even when a failed ASSERT
// returns early, so these translations do not leak into later tests.
class LookupScope {
  public:
    LookupScope() {
        LocalizedStrings::setLookup([](const std::string& key) -> std::string {
            if (key == "eng") return "English";
            if (key == "built-in subtitles") return "Built-in subtitles";
            // An empty answer means there is no translation; the "und" row relies on it and
            // expects the key itself back.
            return "";
        });
    }
    ~LookupScope() { LocalizedStrings::setLookup(nullptr); }
};

TEST(AssetTrackTest, DescribesStreamsByTheRules) {
    LookupScope lookup;
    const std::vector<Case> cases = {
        {"time base 0/0 video falls back to 1/25000 and 24 fps",
         [](FakeStream& s) {
             video(s);
             s.stream->time_base = {0, 0};
         },
         [](const AssetTrack& t) {
             EXPECT_EQ(t.timebase(), (Timebase{1, 25000}));
             EXPECT_FLOAT_EQ(t.nominalFrameRate(), 24);
             // With neither title nor language the name falls back to a four-letter media code,
             // unlike subtitles, which get a localized phrase.
             EXPECT_EQ(t.name(), "vide");
             EXPECT_EQ(t.mediaType(), MediaType::video);
         }},
        {"time base 0/0 audio falls back to the output rate and 44 fps",
         [](FakeStream& s) {
             audio(s);
             s.stream->time_base = {0, 0};
         },
         [](const AssetTrack& t) {
             EXPECT_EQ(t.timebase(), (Timebase{1, OrvOptions::outputSampleRate.load()}));
             EXPECT_FLOAT_EQ(t.nominalFrameRate(), 44);
             EXPECT_EQ(t.name(), "soun");
             EXPECT_EQ(t.bitDepth(), 8);  // a sample format is not a pixel format
         }},
        {"SAR 16:15 720x576 shows 720x540",
         [](FakeStream& s) {
             video(s);
             // The width is kept and the height shrinks: 576 * 15 / 16 = 540. Widening to 768x576
             // would have the same shape but fail here.
             s.stream->codecpar->sample_aspect_ratio = {16, 15};
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.naturalSize(), std::make_pair(720.0, 540.0)); }},
        {"SAR 0/1 keeps the coded size",
         [](FakeStream& s) {
             video(s);
             // A zero numerator is FFmpeg's way of saying the ratio is unknown, and it cannot
             // serve as the divisor of the height.
             s.stream->codecpar->sample_aspect_ratio = {0, 1};
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.naturalSize(), std::make_pair(720.0, 576.0)); }},
        {"SAR 4:3 truncates toward zero",
         [](FakeStream& s) {
             video(s);
             // 361 is not a multiple of 4, so the rounding shows: rounding to nearest would give
             // 271. The baseline height of 576 would give exactly 432 and prove nothing.
             s.stream->codecpar->height = 361;
             s.stream->codecpar->sample_aspect_ratio = {4, 3};
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.naturalSize().second, 270.0); }},  // 270.75
        {"title names the track",
         [](FakeStream& s) {
             audio(s);
             // Both tags are set to show that the title wins as the name while the language is
             // still reported separately.
             s.meta("title", "Commentary");
             s.meta("language", "eng");
         },
         [](const AssetTrack& t) {
             EXPECT_EQ(t.name(), "Commentary");
             EXPECT_EQ(t.language(), "English");
         }},
        {"language names an untitled track, localized",
         [](FakeStream& s) {
             audio(s);
             s.meta("language", "eng");
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.name(), "English"); }},
        {"an untranslated language key stands for itself",
         [](FakeStream& s) {
             audio(s);
             s.meta("language", "und");
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.language(), "und"); }},
        {"subtitle without title or language",
         [](FakeStream& s) {
             s.stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
             s.stream->time_base = {1, 1000};
         },
         [](const AssetTrack& t) {
             EXPECT_EQ(t.name(), "Built-in subtitles");
             EXPECT_FALSE(t.language().has_value());
             EXPECT_EQ(t.description(), t.name());
         }},
        {"variant_bitrate wins over BPS and codec",
         [](FakeStream& s) {
             video(s);
             // The three sources carry different numbers, so the result tells which one was read.
             s.meta("variant_bitrate", "123456");
             s.meta("BPS", "999");
             s.stream->codecpar->bit_rate = 5;
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.bitRate(), 123456); }},
        {"BPS when there is no variant_bitrate",
         [](FakeStream& s) {
             video(s);
             s.meta("BPS", "4000000");
             s.stream->codecpar->bit_rate = 5;
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.bitRate(), 4000000); }},
        {"unparsable bit rate text falls back to the codec's",
         [](FakeStream& s) {
             video(s);
             // The text must be a number as a whole. A parser that stops at the first non-digit
             // would return 12 instead of falling back to 777.
             s.meta("BPS", "12k");
             s.stream->codecpar->bit_rate = 777;
         },
         [](const AssetTrack& t) { EXPECT_EQ(t.bitRate(), 777); }},
        {"display matrix gives clockwise degrees",
         [](FakeStream& s) {
             video(s);
             s.rotateMatrix(90);  // the getter reads this back as -90 (counter-clockwise)
         },
         [](const AssetTrack& t) { EXPECT_DOUBLE_EQ(t.rotation(), 90); }},
        {"rotate \"0\" overrides the matrix",
         [](FakeStream& s) {
             video(s);
             s.rotateMatrix(90);
             // The tag counts only beside a matrix: here it turns 90 into 0, while the next row
             // sets the tag alone and its 90 is ignored.
             s.meta("rotate", "0");
         },
         [](const AssetTrack& t) { EXPECT_DOUBLE_EQ(t.rotation(), 0); }},
        {"rotate metadata without a matrix means nothing",
         [](FakeStream& s) {
             video(s);
             s.meta("rotate", "90");
         },
         [](const AssetTrack& t) { EXPECT_DOUBLE_EQ(t.rotation(), 0); }},
        {"frame count over stream length",
         [](FakeStream& s) {
             video(s);
             s.stream->time_base = {1, 1000};
             // 3000 ticks of 1/1000 s make 3 s, and 75 frames over 3 s give 25 fps.
             s.stream->duration = 3000;
             s.stream->nb_frames = 75;
         },
         [](const AssetTrack& t) { EXPECT_FLOAT_EQ(t.nominalFrameRate(), 25); }},
        {"a bogus rate is bounded to what a video stream can be",
         [](FakeStream& s) {
             video(s);
             s.stream->time_base = {1, 90000};
             // One tick lasts 1/90000 s, so 100000 frames in it would mean 9,000,000,000 fps; the
             // result is capped at 1000.
             s.stream->duration = 1;
             s.stream->nb_frames = 100000;
         },
         [](const AssetTrack& t) { EXPECT_FLOAT_EQ(t.nominalFrameRate(), 1000); }},
        {"frame-rate guess when the length says nothing",
         [](FakeStream& s) {
             video(s);
             // Duration and frame count stay unset, so the length gives no rate. Both rate fields
             // hold 30000/1001, about 29.97, so the result does not depend on which one the guess
             // prefers.
             s.stream->r_frame_rate = {30000, 1001};
             s.stream->avg_frame_rate = {30000, 1001};
         },
         [](const AssetTrack& t) { EXPECT_NEAR(t.nominalFrameRate(), 29.97, 0.01); }},
        {"colour names through the tables; unspecified gives none",
         [](FakeStream& s) {
             video(s);
             s.stream->codecpar->color_primaries = AVCOL_PRI_BT709;
             s.stream->codecpar->color_trc = AVCOL_TRC_UNSPECIFIED;
             s.stream->codecpar->color_space = AVCOL_SPC_BT709;
         },
         [](const AssetTrack& t) {
             EXPECT_EQ(t.colorPrimaries(), "ITU-R 709-2");
             EXPECT_FALSE(t.transferFunction().has_value());
             EXPECT_EQ(t.yCbCrMatrix(), "ITU-R 709-2");
         }},
        {"bit depth of the first component",
         [](FakeStream& s) {
             video(s);
             s.stream->codecpar->format = AV_PIX_FMT_YUV420P10LE;
             // MKTAG puts the first letter in the lowest byte, and the track is expected to report
             // the tag in that same order.
             s.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
         },
         [](const AssetTrack& t) {
             EXPECT_EQ(t.bitDepth(), 10);
             EXPECT_EQ(t.codecType(), uint32_t(MKTAG('h', 'v', 'c', '1')));
         }},
        {"enabled follows the discard setting",
         [](FakeStream& s) {
             video(s);
             s.stream->discard = AVDISCARD_ALL;
         },
         [](const AssetTrack& t) { EXPECT_FALSE(t.isEnabled()); }},
    };
    for (const auto& c : cases) {
        // Adds the row's name to failures, including those raised inside its check function.
        SCOPED_TRACE(c.name);
        FakeStream s;
        c.shape(s);
        // Declared after the stream's owner, the track is destroyed first, while the stream still
        // exists.
        auto track = AssetTrack::make(s.stream);
        // Guards the dereference below; a failure here ends the whole test, so later rows do not
        // run.
        ASSERT_NE(track, nullptr);
        c.check(*track);
    }
}

TEST(AssetTrackTest, DataStreamsAreNotOffered) {
    FakeStream s;
    s.stream->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    EXPECT_EQ(AssetTrack::make(s.stream), nullptr);
    // A null stream gives a null track just as an unsupported type does, so callers have one
    // result to test for.
    EXPECT_EQ(AssetTrack::make(nullptr), nullptr);
}

TEST(AssetTrackTest, DescribesARealFile) {
    auto path = test::mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    test::TestDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.isOpen());
    auto v = demuxer.track(AVMEDIA_TYPE_VIDEO);
    auto a = demuxer.track(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_NEAR(v->nominalFrameRate(), 25, 0.01);
    EXPECT_EQ(v->naturalSize(), std::make_pair(320.0, 240.0));
    EXPECT_EQ(v->bitDepth(), 8);
    EXPECT_EQ(v->codecType(), uint32_t(MKTAG('a', 'v', 'c', '1')));
    EXPECT_TRUE(v->isEnabled());
    // Only the sign is checked, so the test does not depend on the exact rate stored in the media
    // file.
    EXPECT_GT(v->bitRate(), 0);
    EXPECT_EQ(a->mediaType(), MediaType::audio);
    EXPECT_EQ(a->timebase(), (Timebase{1, 48000}));
}

}  // namespace
}  // namespace zv
