// The slider's preview decoder: which picture answers a time, what answers none, and that it
// answers the newest request and stops cleanly. The pictures' contents are checked against the
// films' own time codes in tests/player (this binary links no Qt).
#include "engine/source/FramePreviewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "support/Media.h"
#include "support/Watchdog.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// Collects the answers the preview thread delivers.
class Answers {
  public:
    FramePreviewer::Delivery delivery() {
        return [this](const PreviewResult& r) {
            std::lock_guard lock(mutex_);
            results_.push_back(r);
            cv_.notify_all();
        };
    }
    // The answer for `seconds` (waited for; a guard deadline, not a timing).
    std::optional<PreviewResult> waitFor(double seconds) {
        std::unique_lock lock(mutex_);
        std::optional<PreviewResult> found;
        cv_.wait_for(lock, 60s, [&] {
            for (auto& r : results_)
                if (r.requestedSeconds == seconds) found = r;
            return found.has_value();
        });
        return found;
    }
    std::vector<PreviewResult> all() {
        std::lock_guard lock(mutex_);
        return results_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<PreviewResult> results_;
};

struct KeyCase {
    const char* file;
    double hover;
    double keyFrame;  // the key frame at or before `hover`
};

// Key frames of the timed films: every 10 s (H.264 with B-frames, whose key frames are read
// before the pictures shown ahead of them), every 2 s (HEVC open GOPs, VP9).
constexpr double kWithinAPicture = 0.03;  // the films have 25 pictures a second

const KeyCase kKeyCases[] = {
    {"tc_h264_gop10s.mp4", 0.0, 0.0},   {"tc_h264_gop10s.mp4", 9.95, 0.0},
    {"tc_h264_gop10s.mp4", 10.0, 10.0}, {"tc_h264_gop10s.mp4", 10.02, 10.0},
    {"tc_h264_gop10s.mp4", 25.0, 20.0}, {"tc_hevc10_opengop.mkv", 5.1, 4.0},
    {"tc_vp9.webm", 3.3, 2.0},
};

TEST(FramePreviewer, AnswersTheKeyFrameAtOrBeforeTheTime) {
    test::Watchdog watchdog;
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.hover));
        Answers answers;
        FramePreviewer previewer(test::mediaPath(c.file), answers.delivery());
        previewer.request(c.hover);
        auto answer = answers.waitFor(c.hover);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->picture);
        // Within a picture's time: the Matroska films start their streams some milliseconds in.
        EXPECT_NEAR(answer->picture->seconds, c.keyFrame, kWithinAPicture);
        EXPECT_EQ(answer->picture->width, FramePreviewer::kPictureSide);
        EXPECT_EQ(answer->picture->height, 90);  // the films are 16:9
        EXPECT_EQ(previewer.status(), FramePreviewer::Status::ready);
    }
}

TEST(FramePreviewer, PicturesTakeTheShapeTheFilmIsShownIn) {
    test::Watchdog watchdog;
    struct Case {
        const char* file;
        int width, height;
    } const cases[] = {
        {"tc_h264_gop10s.mp4", 160, 90},
        {"tc_anamorphic.mkv", 160, 80},  // 480x360 stored, pixels 3:2 wide
        {"rotated_270.mp4", 90, 160},    // 16:9 stored, turned a quarter
        {"tc_rotated_90.mp4", 160, 90},  // 9:16 stored, turned back to 16:9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Answers answers;
        FramePreviewer previewer(test::mediaPath(c.file), answers.delivery());
        previewer.request(0.5);
        auto answer = answers.waitFor(0.5);
        ASSERT_TRUE(answer && answer->picture);
        EXPECT_EQ(answer->picture->width, c.width);
        EXPECT_EQ(answer->picture->height, c.height);
        EXPECT_EQ(answer->picture->pixels.size(), size_t(c.width) * size_t(c.height) * 4);
    }
}

TEST(FramePreviewer, KeepsWhatItFoundForTheFilm) {
    test::Watchdog watchdog;
    Answers answers;
    FramePreviewer previewer(test::mediaPath("tc_h264_gop10s.mp4"), answers.delivery());
    EXPECT_FALSE(previewer.cached(12));
    previewer.request(15);
    ASSERT_TRUE(answers.waitFor(15));
    // Every time from that key frame up to the time asked for has the same picture: no decode.
    for (double t : {10.0, 12.0, 15.0}) {
        auto known = previewer.cached(t);
        ASSERT_TRUE(known) << t;
        ASSERT_TRUE(known->picture);
        EXPECT_NEAR(known->picture->seconds, 10.0, 0.001);
    }
    EXPECT_FALSE(previewer.cached(9));
    EXPECT_FALSE(previewer.cached(16));
    previewer.request(12);
    ASSERT_TRUE(answers.waitFor(12));
    EXPECT_EQ(previewer.decodes(), 1u);
    // A later time in the same run of pictures widens it.
    previewer.request(19);
    ASSERT_TRUE(answers.waitFor(19));
    EXPECT_EQ(previewer.decodes(), 2u);
    ASSERT_TRUE(previewer.cached(17));
    EXPECT_NEAR(previewer.cached(17)->picture->seconds, 10.0, 0.001);
}

TEST(FramePreviewer, FilmsWithoutAWholePictureAndMusicAnswerTimeOnly) {
    test::Watchdog watchdog;
    test::TempDir dir;
    // A playlist naming a film: the previewer opens nothing but the file it was given.
    const std::string playlist = dir.file("list.m3u8");
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                            << test::mediaPath("tc_vp9.webm") << "\n#EXT-X-ENDLIST\n";
    const std::string missing = dir.file("missing.mp4");
    struct Case {
        std::string url;
        FramePreviewer::Status status;
    };
    const Case cases[] = {
        {test::mediaPath("tc_broken_keys.mp4"), FramePreviewer::Status::ready},
        {test::mediaPath("music.mp3"), FramePreviewer::Status::noPictures},
        {test::mediaPath("music_cover_id3v23.mp3"), FramePreviewer::Status::noPictures},
        {playlist, FramePreviewer::Status::noPictures},
        {missing, FramePreviewer::Status::noPictures},
        {"http://127.0.0.1:9/film.mp4", FramePreviewer::Status::noPictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Answers answers;
        FramePreviewer previewer(c.url, answers.delivery());
        previewer.request(3.5);
        auto answer = answers.waitFor(3.5);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->picture);
        EXPECT_EQ(previewer.status(), c.status);
        // Asked again: known at once.
        auto known = previewer.cached(3.5);
        ASSERT_TRUE(known);
        EXPECT_FALSE(known->picture);
    }
}

TEST(FramePreviewer, TheNewestRequestWins) {
    test::Watchdog watchdog;
    Answers answers;
    FramePreviewer previewer(test::mediaPath("tc_h264_gop10s.mp4"), answers.delivery());
    // A pointer sweeping across the slider faster than pictures decode.
    for (int i = 0; i <= 200; ++i) previewer.request(i * 0.14);
    const double last = 200 * 0.14;
    auto answer = answers.waitFor(last);
    ASSERT_TRUE(answer && answer->picture);
    EXPECT_NEAR(answer->picture->seconds, 20.0, 0.001);
    // Never an older answer after a newer one: a request overtaken while waiting is dropped,
    // not answered late.
    const auto all = answers.all();
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].requestedSeconds, all[i].requestedSeconds);
    for (auto& r : all) EXPECT_TRUE(r.picture) << r.requestedSeconds;
}

TEST(FramePreviewer, StopsWhileOpeningOrDecoding) {
    test::Watchdog watchdog;
    // Destroyed at once, mid-open, mid-decode: it neither hangs nor delivers afterwards.
    for (int round = 0; round < 20; ++round) {
        Answers answers;
        {
            FramePreviewer previewer(test::mediaPath("tc_hevc10_opengop.mkv"), answers.delivery());
            if (round % 2) previewer.request(round * 0.5);
        }
        const size_t delivered = answers.all().size();
        EXPECT_LE(delivered, 1u);
    }
}

}  // namespace
}  // namespace zv
