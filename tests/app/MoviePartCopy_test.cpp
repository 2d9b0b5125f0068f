// "Save this part": the part written by stream copy starts at the key frame at or before its
// start, ends by its end, keeps the film's container and plays; failures leave nothing behind.
#include "app/MoviePartCopy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/model/VideoVTBFrame.h"
#include "engine/source/MEPlayerItem.h"
#include "support/Media.h"
#include "support/StillFrameCode.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::optional<double> codeOf(const MEFrame& frame) {
    const auto* video = dynamic_cast<const VideoVTBFrame*>(&frame);
    if (!video || !video->corePixelBuffer()) return std::nullopt;
    const auto image = video->corePixelBuffer()->makeImage();
    if (!image) return std::nullopt;
    return test::readStillFrameCode(image->rgb.data(), image->width, image->height,
                                    image->bytesPerRow);
}

// What a film shows when played through: the time in its first and last pictures, how many
// pictures, and the demuxer that read it.
struct Played {
    std::optional<double> firstCode, lastCode;
    int pictures = 0;
    std::vector<double> codes;
    std::string format;
};

Played play(const std::string& path) {
    Played played;
    if (AVFormatContext* ctx = nullptr;
        avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) == 0) {
        played.format = ctx->iformat->name;
        avformat_close_input(&ctx);
    }
    auto item = MEPlayerItem::make(path, std::make_shared<OrvOptions>());
    item->prepare();
    std::shared_ptr<MEFrame> last;
    auto quietSince = std::chrono::steady_clock::now();
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until;) {
        auto video = item->videoTrack();
        auto audio = item->audioTrack();
        bool got = false;
        if (video)
            if (auto f = video->nextFrame()) {
                if (!played.pictures++) played.firstCode = codeOf(*f);
                if (auto code = codeOf(*f)) played.codes.push_back(*code);
                last = f;
                got = true;
            }
        if (audio && audio->nextFrame()) got = true;
        if (got) quietSince = std::chrono::steady_clock::now();
        const bool ended =
            item->state() == MESourceState::finished || item->state() == MESourceState::failed;
        if (!got && ended && std::chrono::steady_clock::now() - quietSince > 500ms) break;
        if (!got) std::this_thread::sleep_for(1ms);
    }
    if (last) played.lastCode = codeOf(*last);
    item->shutdown();
    return played;
}

struct PartCase {
    const char* film;
    const char* copyName;
    double start, end;
    double keyFrameCode;  // the time the key frame at or before the start shows
    const char* format;   // the demuxer that reads the copy
};

TEST(MoviePartCopy, ThePartStartsAtTheKeyFrameBeforeItAndPlaysToItsEnd) {
    const std::vector<PartCase> cases = {
        // H.264 with B-frames, a key frame every 10 s, in MP4.
        {"tc_h264_gop10s.mp4", "part.mp4", 12.3, 14.0, 10.0, "mov,mp4,m4a,3gp,3g2,mj2"},
        // HEVC with open GOPs (a key frame every 2 s) in Matroska, whose pictures show 21 ms
        // later than the time they carry.
        {"tc_hevc10_opengop.mkv", "part.mkv", 5.1, 6.51, 4.0, "matroska,webm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.film);
        test::TempDir dir;
        std::atomic<bool> cancel{false};
        std::vector<std::uint64_t> progress;
        const auto r = copyMoviePart(
            test::mediaPath(c.film), dir.file(c.copyName), c.start, c.end,
            [&](std::uint64_t p) { progress.push_back(p); }, cancel);
        ASSERT_EQ(r.status, MovieFileCopyResult::Status::copied) << r.error;
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), kMoviePartProgressSteps);
        EXPECT_EQ(fs::directory_iterator(dir.file("")) != fs::directory_iterator(), true);
        const Played played = play(dir.file(c.copyName));
        EXPECT_EQ(played.format, c.format);
        ASSERT_TRUE(played.firstCode.has_value());
        ASSERT_TRUE(played.lastCode.has_value());
        EXPECT_NEAR(*played.firstCode, c.keyFrameCode, 0.0015);
        // It ends at the end, give or take the few pictures that those before the end refer to;
        // none before the end is missing (25 pictures a second).
        EXPECT_GT(*played.lastCode, c.end - 0.1);
        EXPECT_LT(*played.lastCode, c.end + 0.2);
        const auto beforeEnd = std::count_if(played.codes.begin(), played.codes.end(),
                                             [&](double code) { return code < c.end - 0.001; });
        EXPECT_EQ(beforeEnd, std::lround((c.end - c.keyFrameCode) * 25));
    }
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MoviePartCopy, FailuresLeaveNothingHalfWritten) {
    test::TempDir dir;
    std::atomic<bool> cancel{false};
    const std::string film = dir.file("film_f.mp4");
    fs::copy_file(test::mediaPath("tc_h264_gop10s.mp4"), film);
    std::ofstream(dir.file("keep.mp4")) << "previous";
    auto part = [&](const std::string& to) {
        return copyMoviePart(film, to, 2, 8, nullptr, cancel);
    };

    // A folder nobody may write in (even root cannot create files in /proc).
    auto r = part("/proc/zv-part-test.mp4");
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::failed);
    EXPECT_NE(r.error, 0);

    // A read-only folder (root writes anyway, so this case needs an ordinary user).
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    if (::access(locked.c_str(), W_OK) != 0) {
        EXPECT_EQ(part(locked + "/part.mp4").status, MovieFileCopyResult::Status::failed);
        EXPECT_TRUE(listing(locked).empty());
    }
    ::chmod(locked.c_str(), 0755);

    // A write limit (a full disk behaves the same): the copy fails part way through.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    r = part(dir.file("keep.mp4"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.status, MovieFileCopyResult::Status::failed);
    EXPECT_EQ(r.error, EFBIG);
    std::ifstream kept(dir.file("keep.mp4"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "previous");

    // Over the source itself.
    EXPECT_EQ(part(film).status, MovieFileCopyResult::Status::sameFile);
    EXPECT_EQ(fs::file_size(film), fs::file_size(test::mediaPath("tc_h264_gop10s.mp4")));

    // Cancelled.
    cancel = true;
    EXPECT_EQ(part(dir.file("part.mp4")).status, MovieFileCopyResult::Status::cancelled);

    EXPECT_EQ(listing(dir.file("")),
              (std::vector<std::string>{"film_f.mp4", "keep.mp4", "locked"}));
}

}  // namespace
}  // namespace zv
