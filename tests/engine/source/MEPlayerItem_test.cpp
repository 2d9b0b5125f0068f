#include "engine/source/MEPlayerItem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/model/AudioFrame.h"
#include "engine/model/ObjectPool.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/dispatch/ThreadName.h"
#include "support/FailingReads.h"
#include "support/Media.h"
#include "support/StillFrameCode.h"
#include "support/Watchdog.h"

namespace zv {
namespace {

using test::mediaPath;

// Records what the media source reports, and lets a test wait for it.
class Recorder : public MEPlayerDelegate {
  public:
    void sourceOpened() override {
        update([&] { ++opened; });
    }
    void sourceFailed(ErrorPtr e) override {
        update([&] {
            ++failed;
            error = e;
        });
    }
    void sourceFinished(MediaType type, bool allSatisfy) override {
        update([&] { finished.emplace_back(type, allSatisfy); });
    }
    void sourceLoadingChanged(const LoadingState& s) override {
        update([&] {
            ++loadingReports;
            if (s.isPlayable) ++playableReports;
        });
    }
    void sourceSeekPictureQueued() override {
        update([&] { ++seekPictures; });
    }
    void sourceTrackFailed(MediaType type, ErrorPtr e) override {
        update([&] { trackFailures.emplace_back(type, e); });
    }

    template <class Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return pred(); });
    }
    bool allSatisfied() const {
        for (auto& f : finished)
            if (f.second) return true;
        return false;
    }

    std::mutex mutex;
    std::condition_variable cv;
    int opened = 0, failed = 0, loadingReports = 0, playableReports = 0, seekPictures = 0;
    ErrorPtr error;
    std::vector<std::pair<MediaType, bool>> finished;
    std::vector<std::pair<MediaType, ErrorPtr>> trackFailures;

  private:
    template <class F>
    void update(F f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        cv.notify_all();
    }
};

// A recorder that holds the read thread inside its first buffering report (made on that thread
// while it hands a packet on) until released: a test can then act at a known point of reading.
class HoldingRecorder : public Recorder {
  public:
    // Waits until the read thread is held; false if it never made a report.
    bool waitUntilHeld() {
        std::unique_lock lock(gateMutex);
        return gate.wait_for(lock, 20s, [&] { return held; });
    }
    void release() {
        {
            std::lock_guard lock(gateMutex);
            holding = false;
        }
        gate.notify_all();
    }

    void sourceLoadingChanged(const LoadingState& s) override {
        Recorder::sourceLoadingChanged(s);
        if (!platform::currentThreadName().ends_with("_read")) return;
        std::unique_lock lock(gateMutex);
        if (!holding) return;
        held = true;
        gate.notify_all();
        gate.wait_for(lock, 20s, [&] { return !holding; });
    }
    std::mutex gateMutex;
    std::condition_variable gate;
    bool holding = true;  // guarded by gateMutex
    bool held = false;    // guarded by gateMutex
};

struct Session {
    explicit Session(const std::string& url,
                     std::shared_ptr<OrvOptions> o = std::make_shared<OrvOptions>(),
                     std::shared_ptr<Recorder> r = std::make_shared<Recorder>())
        : options(std::move(o)), recorder(std::move(r)) {
        test::useSanitizerSafeDecoding(*options);
        item = MEPlayerItem::make(url, options);
        item->setDelegate(recorder);
    }
    ~Session() { item->shutdown(); }

    // Waits until the item has reported opened (and started reading) or failed, or has settled
    // in finished.
    void prepareAndWait() {
        item->prepare();
        recorder->waitFor([&] {
            return recorder->opened || recorder->failed || item->state() == MESourceState::finished;
        });
        if (recorder->opened)
            for (int i = 0; i < 5000 && item->state() == MESourceState::opened; ++i)
                std::this_thread::sleep_for(1ms);
    }

    std::shared_ptr<OrvOptions> options;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<MEPlayerItem> item;
};

// Pulls every frame the way the outputs would, as fast as they come, until both tracks are done.
struct Drain {
    int videoFrames = 0, audioFrames = 0;
    std::vector<double> videoTimes;
};
// Outputs pull frames until every track has been satisfied (the end of playback), or until the
// source reported a failure.
enum class Until { allSatisfied, failed };
Drain drainAll(Session& s, std::chrono::seconds limit = 30s, Until until = Until::allSatisfied) {
    Drain d;
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto video = s.item->videoTrack();
    auto audio = s.item->audioTrack();
    // A failure is reported as the read fails, while what was read before may still be decoding
    // (slowly, on a loaded machine): after it the outputs go on until every packet has been
    // taken and nothing more has come for a while.
    constexpr auto kQuietAfterFailure = 300ms;
    auto lastFrame = std::chrono::steady_clock::now();
    auto packetsLeft = [&] {
        return (video && video->queuedPacketCount() > 0) ||
               (audio && audio->queuedPacketCount() > 0);
    };
    while (std::chrono::steady_clock::now() < deadline) {
        bool got = false;
        if (video)
            if (auto f = video->nextFrame()) {
                ++d.videoFrames;
                d.videoTimes.push_back(f->seconds());
                got = true;
            }
        if (audio)
            if (auto f = audio->nextFrame()) {
                ++d.audioFrames;
                got = true;
            }
        if (got) lastFrame = std::chrono::steady_clock::now();
        if (!got) {
            std::lock_guard lock(s.recorder->mutex);
            if (until == Until::allSatisfied
                    ? s.recorder->allSatisfied()
                    : s.recorder->failed > 0 && !packetsLeft() &&
                          std::chrono::steady_clock::now() - lastFrame > kQuietAfterFailure)
                break;
        }
        if (!got) std::this_thread::sleep_for(1ms);
    }
    return d;
}

TEST(MEPlayerItem, OpensFileWithVideoAndAudio) {
    Session s(mediaPath("av_h264_aac.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    EXPECT_EQ(s.recorder->failed, 0);
    ASSERT_NE(s.item->videoTrack(), nullptr);
    ASSERT_NE(s.item->audioTrack(), nullptr);
    EXPECT_EQ(s.item->videoTrack()->mediaType(), MediaType::video);
    EXPECT_FALSE(s.item->isAudioStalled());
    EXPECT_EQ(s.item->naturalSize(), (std::pair<double, double>{320, 240}));
    EXPECT_EQ(s.item->duration(), 3.0);
    EXPECT_EQ(s.item->assetTracks().size(), 2u);
    EXPECT_EQ(s.options->formatName(), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_GT(s.options->findTime.load(), 0);
}

TEST(MEPlayerItem, PlaysEveryFrameToTheEndAndReportsAllSatisfied) {
    Session s(mediaPath("av_h264_aac.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    Drain d = drainAll(s);
    EXPECT_EQ(d.videoFrames, 75);
    EXPECT_GT(d.audioFrames, 100);
    EXPECT_TRUE(std::is_sorted(d.videoTimes.begin(), d.videoTimes.end()));
    EXPECT_TRUE(s.recorder->waitFor([&] { return s.recorder->allSatisfied(); }));
    EXPECT_EQ(s.item->state(), MESourceState::finished);
}

// Every broken or unplayable input ends in one report, never a hang or a quiet end.
TEST(MEPlayerItem, BadInputEndsWithOneReport) {
    test::TempDir tmp;
    const std::string good = mediaPath("av_h264_aac.mp4");
    const std::string faststart = mediaPath("faststart_h264_aac.mp4");
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto write = [&](const std::string& name, const std::string& data) {
        std::ofstream(tmp.file(name), std::ios::binary) << data;
        return tmp.file(name);
    };
    std::string random(64 * 1024, '\0');
    std::mt19937 rng(7);
    for (auto& c : random) c = char(rng());
    const std::string full = bytes(good), fast = bytes(faststart);
    // Without faststart the index (moov) is at the end: cut it off.
    const std::string noIndex = full.substr(0, full.rfind("moov") - 4);
    // A FLAC file cut in the middle of its last metadata block (the muxer's 8 KiB of padding):
    // the demuxer reaches the end of the input while it opens the file.
    const std::string flac = bytes(mediaPath("seed_flac.flac"));
    std::string flacHeaderCut;
    for (size_t at = 4; at + 4 <= flac.size();) {
        const size_t size = size_t(uint8_t(flac[at + 1])) << 16 |
                            size_t(uint8_t(flac[at + 2])) << 8 | uint8_t(flac[at + 3]);
        if (uint8_t(flac[at]) & 0x80) {
            flacHeaderCut = flac.substr(0, at + 4 + size / 2);
            break;
        }
        at += 4 + size;
    }
    ASSERT_FALSE(flacHeaderCut.empty());

    enum class Outcome { failedOpen, failedNoTracks, endsEarly, opened };
    struct Case {
        const char* name;
        std::string path;
        Outcome outcome;
        const char* reason = nullptr;  // the underlying error's text, where it matters
    };
    const Case cases[] = {
        {"missing file", tmp.file("missing.mp4"), Outcome::failedOpen},
        {"empty file", write("empty.mp4", ""), Outcome::failedOpen},
        // Nothing recognisable: the demuxer's own reason, not a file cut short.
        {"random bytes", write("random.mp4", random), Outcome::failedOpen,
         "Invalid data found when processing input"},
        // Recognised, then the input ran out before the index: cut short.
        {"index missing", write("noindex.mp4", noIndex), Outcome::failedOpen, "End of file"},
        {"ends while it opens", write("cut.flac", flacHeaderCut), Outcome::failedOpen,
         "End of file"},
        // What is there plays; then the end is told as the failure to read on.
        {"truncated in the data", write("truncated.mp4", fast.substr(0, fast.size() / 2)),
         Outcome::endsEarly},
        {"audio only", mediaPath("audio_mono48k.m4a"), Outcome::opened},
        {"video only", mediaPath("video_only_gop250.mp4"), Outcome::opened},
        {"no audio or video stream", mediaPath("subtitles_only.mkv"), Outcome::failedNoTracks},
        {"not a local file", "http://127.0.0.1:9/clip.mp4", Outcome::failedOpen},
        {"a directory", tmp.file(""), Outcome::failedOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame threads as on a machine of many cores: they hold the last pictures of a cut
        // file back until the drain, where the cut picture's error comes out among them.
        auto options = std::make_shared<OrvOptions>();
        options->decoderOptions["threads"] = std::string("16");
        Session s(c.path, options);
        s.prepareAndWait();
        auto& r = *s.recorder;
        switch (c.outcome) {
            case Outcome::failedOpen:
                ASSERT_EQ(r.failed, 1);
                ASSERT_NE(r.error, nullptr);
                EXPECT_EQ(r.error->code(), int(OrvPlayerErrorCode::formatOpenInput));
                EXPECT_EQ(r.error->description(), "avformat can't open input");
                ASSERT_NE(r.error->underlying(), nullptr);
                if (c.reason) {
                    EXPECT_EQ(r.error->underlying()->description(), c.reason);
                }
                EXPECT_EQ(s.item->state(), MESourceState::failed);
                break;
            case Outcome::failedNoTracks:
                // A real error, which the player shows, not the end of playback it takes a null
                // one for.
                ASSERT_EQ(r.failed, 1);
                ASSERT_NE(r.error, nullptr);
                EXPECT_EQ(r.error->code(), int(OrvPlayerErrorCode::formatFindStreamInfo));
                ASSERT_NE(r.error->underlying(), nullptr);
                EXPECT_EQ(r.error->underlying()->description(), "Stream not found");
                EXPECT_EQ(s.item->error(), r.error);
                EXPECT_EQ(s.item->state(), MESourceState::failed);
                break;
            case Outcome::endsEarly: {
                ASSERT_EQ(r.opened, 1);
                const Drain d = drainAll(s, 20s, Until::failed);
                std::lock_guard lock(r.mutex);
                EXPECT_GT(d.videoFrames, 25) << "the first second and more played";
                EXPECT_GT(d.audioFrames, 25);
                EXPECT_EQ(r.failed, 1);
                EXPECT_EQ(r.error->code(), int(OrvPlayerErrorCode::readFrame));
                ASSERT_NE(r.error->underlying(), nullptr);
                EXPECT_EQ(r.error->underlying()->description(), "End of file");
                EXPECT_FALSE(r.allSatisfied()) << "a failure, not an end of playback";
                break;
            }
            case Outcome::opened: {
                ASSERT_EQ(r.opened, 1);
                drainAll(s, 20s);
                std::lock_guard lock(r.mutex);
                EXPECT_LE(r.failed, 1);
                if (r.failed) {
                    EXPECT_EQ(r.error->code(), int(OrvPlayerErrorCode::readFrame));
                }
                break;
            }
        }
        // One report each: the open's or its failure's, and for a cut file its end's.
        EXPECT_LE(r.opened + r.failed, c.outcome == Outcome::endsEarly ? 2 : 1);
        s.item->shutdown();
    }
}

// A read of the file that fails half way (a disk that cannot read a sector) is told as the
// failure it is, whether the container states its duration (the end would be taken for a cut)
// or the duration is only estimated (it would be taken for the end).
TEST(MEPlayerItem, ReadFailureIsToldAsSuchNotAsAnEnd) {
    for (const char* name : {"faststart_h264_aac.mp4", "audio_rate_change.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = mediaPath(name);
        test::FailingReads failing(path, off_t(std::filesystem::file_size(path) / 2));
        Session s(path);
        s.prepareAndWait();
        ASSERT_EQ(s.recorder->opened, 1);
        drainAll(s, 20s, Until::failed);
        std::lock_guard lock(s.recorder->mutex);
        ASSERT_EQ(s.recorder->failed, 1);
        ASSERT_NE(s.recorder->error, nullptr);
        EXPECT_EQ(s.recorder->error->code(), int(OrvPlayerErrorCode::readFrame));
        ASSERT_NE(s.recorder->error->underlying(), nullptr);
        EXPECT_EQ(s.recorder->error->underlying()->code(), AVERROR(EIO));
        EXPECT_FALSE(s.recorder->allSatisfied()) << "not the end of playback";
        EXPECT_EQ(s.item->state(), MESourceState::failed);
    }
}

// A file cut short tells its cut at every pass that reaches it: played again from a seek back, it
// ends in the failure again, never in silence.
TEST(MEPlayerItem, EveryPassToTheCutTellsIt) {
    test::TempDir tmp;
    std::ifstream in(mediaPath("faststart_h264_aac.mp4"), std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(in), {});
    std::ofstream(tmp.file("cut.mp4"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    Session s(tmp.file("cut.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        if (pass > 1) s.item->seek(0, nullptr);
        const Drain d = drainAll(s, 20s, Until::failed);
        std::lock_guard lock(s.recorder->mutex);
        EXPECT_GT(d.videoFrames, 0);
        ASSERT_EQ(s.recorder->failed, 1);
        EXPECT_EQ(s.recorder->error->code(), int(OrvPlayerErrorCode::readFrame));
        EXPECT_FALSE(s.recorder->allSatisfied());
        s.recorder->failed = 0;  // the next pass's to tell
    }
}

// A stream no decoder here reads, chosen at the open or later, is told; the rest plays on, and
// media of which nothing plays fails with the reason instead of ending.
TEST(MEPlayerItem, StreamsNoDecoderReadsAreToldAndTheRestPlays) {
    using Code = OrvPlayerErrorCode;
    struct Case {
        const char* file;
        bool chooseSecondAudio;               // while it plays, as the user may
        std::optional<MediaType> unplayable;  // told of, the rest playing on
        Code why;
        bool failsWhole;  // nothing plays: the source fails with `why`
    };
    const Case cases[] = {
        {"undecodable_video_aac.mkv", false, MediaType::video, Code::codecContextFindDecoder,
         false},
        {"undecodable_video_only.mkv", false, std::nullopt, Code::codecContextFindDecoder, true},
        {"undecodable_second_audio.mkv", true, MediaType::audio, Code::codesContextOpen, false},
        {"undecodable_second_audio_only.mkv", true, std::nullopt, Code::codesContextOpen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::Watchdog watchdog(c.file);
        Session s(mediaPath(c.file));
        s.prepareAndWait();
        auto& r = *s.recorder;
        if (!c.chooseSecondAudio && c.failsWhole) {
            std::lock_guard lock(r.mutex);
            EXPECT_EQ(r.opened, 0);
        } else {
            ASSERT_EQ(r.opened, 1);
        }
        if (c.chooseSecondAudio) {
            std::shared_ptr<TrackProtocol> second;
            for (auto& t : s.item->assetTracks())
                if (t->mediaType() == MediaType::audio && !t->isEnabled()) second = t;
            ASSERT_NE(second, nullptr);
            s.item->select(second);
        }
        const Drain d = drainAll(s, 20s, c.failsWhole ? Until::failed : Until::allSatisfied);
        std::lock_guard lock(r.mutex);
        if (c.failsWhole) {
            ASSERT_EQ(r.failed, 1) << "a failure, not an end and a restart";
            ASSERT_NE(r.error, nullptr);
            EXPECT_EQ(r.error->code(), int(c.why));
            // (A file read to its end before the user chose may have ended that pass.)
            if (!c.chooseSecondAudio) {
                EXPECT_FALSE(r.allSatisfied());
            }
            EXPECT_EQ(s.item->state(), MESourceState::failed);
        } else {
            EXPECT_EQ(r.failed, 0);
            // Told for each run of the track that fails (a track change seeks, and so starts a
            // run twice); the host tells the user once.
            ASSERT_FALSE(r.trackFailures.empty());
            for (const auto& [type, error] : r.trackFailures) {
                EXPECT_EQ(type, *c.unplayable);
                ASSERT_NE(error, nullptr);
                EXPECT_EQ(error->code(), int(c.why));
            }
            EXPECT_TRUE(r.allSatisfied()) << "the rest plays to its end";
            EXPECT_GT(*c.unplayable == MediaType::video ? d.audioFrames : d.videoFrames, 25);
        }
    }
}

// Nothing in a file may send the player to the network or to other files.
TEST(MEPlayerItem, FileContentsCannotOpenOtherURLs) {
    test::TempDir tmp;
    const std::string other = mediaPath("av_h264_aac.mp4");
    const std::pair<const char*, std::string> cases[] = {
        {"list.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/"
         "a.ts\n#EXT-X-ENDLIST\n"},
        {"local.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + other + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile '" + other + "'\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(tmp.file(name)) << text;
        Session s(tmp.file(name));
        s.prepareAndWait();
        EXPECT_EQ(s.recorder->opened, 0);
        EXPECT_EQ(s.recorder->failed, 1);
        EXPECT_NE(s.item->state(), MESourceState::reading);
    }
}

TEST(MEPlayerItem, ShutdownWhileBlockedOnAPipeClosesPromptly) {
    test::TempDir tmp;
    const std::string fifo = tmp.file("never.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never writes keeps the reader waiting for data rather than at end of file.
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    auto recorder = std::make_shared<Recorder>();
    auto options = std::make_shared<OrvOptions>();
    std::weak_ptr<MEPlayerItem> weak;
    {
        auto item = MEPlayerItem::make(fifo, options);
        weak = item;
        item->setDelegate(recorder);
        item->prepare();
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(item->state(), MESourceState::opening);
        item->shutdown();
    }
    // The close operation holds the item until it has run; it ends once the read gives up.
    auto closed = std::async(std::launch::async, [&] {
        while (!weak.expired()) std::this_thread::sleep_for(5ms);
    });
    ZV_EXPECT_FINISHES(closed, 10s);
    close(writer);
}

TEST(MEPlayerItem, AccurateSeekDeliversFramesFromTheTarget) {
    Session s(mediaPath("video_only_gop250.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    std::promise<bool> done;
    EXPECT_EQ(s.recorder->seekPictures, 0) << "the open's pictures are not a seek's";
    s.item->seek(2.5, [&](bool ok) { done.set_value(ok); });
    auto result = done.get_future();
    ZV_EXPECT_FINISHES(result, 10s);
    EXPECT_TRUE(result.get());
    // The player hears of the seek's first picture (and shows it at once) only when it is
    // queued: it is there to take, and it is the frame showing at 2.5 s, which starts at or
    // before the target and ends after it.
    ASSERT_TRUE(s.recorder->waitFor([&] { return s.recorder->seekPictures > 0; }));
    std::shared_ptr<MEFrame> first = s.item->videoTrack()->nextFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_LE(first->seconds(), 2.5);
    EXPECT_GT(first->seconds() + 0.04, 2.5 - 1e-9);
    EXPECT_EQ(s.recorder->seekPictures, 1);
}

TEST(MEPlayerItem, SeekAfterTheEndRestartsReading) {
    Session s(mediaPath("av_h264_aac.mp4"));
    s.prepareAndWait();
    drainAll(s);
    ASSERT_EQ(s.item->state(), MESourceState::finished);
    {
        std::lock_guard lock(s.recorder->mutex);
        s.recorder->finished.clear();
    }
    std::promise<bool> done;
    s.item->seek(1.0, [&](bool ok) { done.set_value(ok); });
    auto result = done.get_future();
    ZV_EXPECT_FINISHES(result, 10s);
    EXPECT_TRUE(result.get());
    Drain again = drainAll(s);
    EXPECT_GT(again.videoFrames, 40);
    ASSERT_FALSE(again.videoTimes.empty());
    EXPECT_NEAR(again.videoTimes.front(), 1.0, 0.05);
}

// A seek the source cannot carry out completes at once with false, on the caller's thread: the
// player, which turned to seeking for it, turns back instead of waiting for ever.
TEST(MEPlayerItem, SeekThatCannotBeCarriedOutCompletesWithFalse) {
    test::TempDir tmp;
    const std::string fifo = tmp.file("never.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never writes keeps the open waiting for data.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    struct Case {
        const char* name;
        std::string url;
        std::function<void(Session&)> setUp;
        MESourceState state;
    };
    const Case cases[] = {
        {"not prepared", mediaPath("av_h264_aac.mp4"), [](Session&) {}, MESourceState::idle},
        {"opening", fifo, [](Session& s) { s.item->prepare(); }, MESourceState::opening},
        {"failed", tmp.file("missing.mp4"), [](Session& s) { s.prepareAndWait(); },
         MESourceState::failed},
        {"shut down", mediaPath("av_h264_aac.mp4"),
         [](Session& s) {
             s.prepareAndWait();
             s.item->shutdown();
         },
         MESourceState::closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.url);
        c.setUp(s);
        ASSERT_EQ(s.item->state(), c.state);
        std::promise<std::pair<bool, std::thread::id>> done;
        s.item->seek(1.0, [&](bool ok) { done.set_value({ok, std::this_thread::get_id()}); });
        auto result = done.get_future();
        ZV_EXPECT_FINISHES(result, 10s);
        const auto [ok, thread] = result.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    close(writer);
}

// The player may seek as soon as it hears that the source has opened, before the read loop has
// started; the delegate here seeks from within that report. The read loop carries it out first.
TEST(MEPlayerItem, SeekAskedForAsTheSourceOpensIsCarriedOut) {
    struct SeekingRecorder : Recorder {
        void sourceOpened() override {
            Recorder::sourceOpened();
            if (auto i = item.lock()) i->seek(2.0, [this](bool ok) { done.set_value(ok); });
        }
        std::weak_ptr<MEPlayerItem> item;  // set before prepare
        std::promise<bool> done;
    };
    auto recorder = std::make_shared<SeekingRecorder>();
    Session s(mediaPath("av_h264_aac.mp4"), std::make_shared<OrvOptions>(), recorder);
    recorder->item = s.item;
    auto result = recorder->done.get_future();
    s.item->prepare();
    ZV_EXPECT_FINISHES(result, 10s);
    EXPECT_TRUE(result.get());
    std::shared_ptr<MEFrame> first;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !first && std::chrono::steady_clock::now() < deadline;) {
        first = s.item->videoTrack()->nextFrame();
        if (!first) std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->seconds(), 2.0, 0.05);
}

// The sound's first frame, pulled as the audio output pulls it, once the media source lets it
// go (after the first picture); null if it never does within the guard.
std::shared_ptr<MEFrame> firstSound(Session& s) {
    std::shared_ptr<MEFrame> sound;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !sound && std::chrono::steady_clock::now() < deadline;) {
        sound = s.item->nextOutputFrame(MediaType::audio);
        if (!sound) std::this_thread::sleep_for(1ms);
    }
    return sound;
}

TEST(MEPlayerItem, DueVideoFramesFollowTheAudioClockAndLateOnesAreSkipped) {
    Session s(mediaPath("av_h264_aac.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    auto pull = [&](double clock) -> std::shared_ptr<MEFrame> {
        s.item->setAudioTime(MediaTime::fromSeconds(clock));
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto f = s.item->nextOutputFrame(MediaType::video)) return f;
            std::this_thread::sleep_for(1ms);
        }
        return nullptr;
    };
    // Let the decoder fill the video queue first, so the late-frame skip has a frame to drop.
    for (int i = 0; i < 5000 && s.item->videoTrack()->queuedFrameCount() < 4; ++i)
        std::this_thread::sleep_for(1ms);
    // The sound starts: the output's reports move the clock only from its first frame on.
    ASSERT_NE(firstSound(s), nullptr) << "the sound never started";
    // Clock at 0.5: the frame at 0.0 is due but more than 0.4 s late, so the one after it
    // (0.04) is dropped as well; the next due frame is 0.08.
    auto f0 = pull(0.5);
    ASSERT_NE(f0, nullptr);
    EXPECT_NEAR(f0->seconds(), 0.0, 1e-6);
    auto f1 = pull(0.5);
    ASSERT_NE(f1, nullptr);
    EXPECT_NEAR(f1->seconds(), 0.08, 1e-6);
    // 0.08 was late too, so 0.12 went with it. Clock at 0.1: 0.16 is not due yet; the view keeps
    // its picture. An audio delay of 0.07 makes it due.
    s.item->setAudioTime(MediaTime::fromSeconds(0.1));
    EXPECT_EQ(s.item->nextOutputFrame(MediaType::video), nullptr);
    s.options->audioDelay = 0.07;
    auto f2 = pull(0.1);
    ASSERT_NE(f2, nullptr);
    EXPECT_NEAR(f2->seconds(), 0.16, 1e-6);
    // The audio handed on up to 0.2, but a device buffer of 0.1 s has not been heard yet: the
    // clock is 0.1, and 0.1 + 0.07 is short of the next frame's 0.2.
    s.item->setOutputLatency(0.1);
    s.item->setAudioTime(MediaTime::fromSeconds(0.2));
    EXPECT_NEAR(s.item->currentPlaybackTime(), 0.1, 1e-6);
    EXPECT_EQ(s.item->nextOutputFrame(MediaType::video), nullptr);
    s.item->setOutputLatency(0);
    auto f3 = pull(0.2);
    ASSERT_NE(f3, nullptr);
    EXPECT_NEAR(f3->seconds(), 0.2, 1e-6);
}

// The clock the video decoder measures itself against to learn whether it keeps up: nothing while
// the sound waits for the first picture (pictures decoded then are never late), then the heard
// audio clock with the audio delay, as the due test reads it.
TEST(MEPlayerItem, PresentationClockRunsOnlyOnceTheSoundPlays) {
    Session s(mediaPath("av_h264_aac.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    s.item->setAudioTime(MediaTime::fromSeconds(1.0));
    EXPECT_FALSE(s.item->presentationClock()) << "the sound waits for the first picture";
    ASSERT_NE(firstSound(s), nullptr) << "the sound never started";
    s.options->audioDelay = 0.2;
    s.item->setAudioTime(MediaTime::fromSeconds(1.0));
    const auto clock = s.item->presentationClock();
    ASSERT_TRUE(clock);
    EXPECT_NEAR(clock->clockSeconds, 1.2, 1e-6);
}

// A stream-copied cut that starts mid-GOP: the decoder works through 3.3 s of pre-roll before its
// first picture (and 5.3 s before the first after an accurate seek to 2 s). The sound waits until
// that picture is queued, and both start at the same moment of the media, so the first second
// plays in sync instead of the pictures trailing the sound and being skipped.
TEST(MEPlayerItem, SoundWaitsForTheFirstPictureAfterOpenAndSeek) {
    test::Watchdog watchdog;
    auto options = std::make_shared<OrvOptions>();
    options->isAccurateSeek = true;
    Session s(mediaPath("midgop_cut.mp4"), options);
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    auto video = s.item->videoTrack();
    ASSERT_TRUE(video && s.item->audioTrack());
    auto firstSound = [&]() -> std::shared_ptr<MEFrame> {
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < deadline;) {
            if (auto f = s.item->nextOutputFrame(MediaType::audio)) {
                EXPECT_GT(video->queuedFrameCount(), 0)
                    << "sound at " << f->seconds() << " s before the first picture";
                return f;
            }
            std::this_thread::sleep_for(100us);
        }
        return nullptr;
    };
    for (double target : {0.0, 2.0}) {
        SCOPED_TRACE(target);
        if (target > 0) s.item->seek(target, nullptr);
        auto sound = firstSound();
        ASSERT_NE(sound, nullptr);
        auto picture = s.item->nextOutputFrame(MediaType::video);
        ASSERT_NE(picture, nullptr) << "the first picture is due when the sound starts";
        EXPECT_NEAR(picture->seconds(), target, 0.041);
        EXPECT_NEAR(sound->seconds(), picture->seconds(), 0.05);
    }
}

// Sound that starts a second after the picture: the pictures keep the clock until it is due,
// then the sound takes it over. Its first frame (0.978 s) goes out once the pictures have reached
// it, so a picture or so later than its own time; the clock must not go back when its reports
// begin.
TEST(MEPlayerItem, LateSoundTakesTheClockOverWithoutGoingBack) {
    test::Watchdog watchdog;
    Session s(mediaPath("tc_late_audio.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    double highest = 0;
    std::shared_ptr<MEFrame> sound;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !sound && std::chrono::steady_clock::now() < deadline;) {
        // The view: each picture that comes due is shown and moves the clock.
        if (auto picture = s.item->nextOutputFrame(MediaType::video)) {
            s.item->setVideoTime(MediaTime::fromSeconds(picture->seconds()));
            s.item->pictureShown();
        }
        highest = std::max(highest, s.item->currentPlaybackTime());
        sound = s.item->nextOutputFrame(MediaType::audio);
        if (!sound) std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(sound, nullptr) << "the sound never started";
    EXPECT_GT(sound->seconds(), 0.9) << "the sound went out before its time";
    EXPECT_GE(highest, sound->seconds() - 0.05) << "the pictures did not keep the clock";
    // The output's reports from the sound's first frame on.
    const double until = highest + 0.2;
    for (double heard = sound->seconds(); heard < until; heard += 0.01) {
        s.item->setAudioTime(MediaTime::fromSeconds(heard));
        const double now = s.item->currentPlaybackTime();
        ASSERT_GE(now, highest - 1e-9) << "the clock went back from " << highest << " to " << now;
        highest = now;
    }
}

TEST(MEPlayerItem, WithoutAudioVideoDrivesTheClock) {
    Session s(mediaPath("video_only_gop250.mp4"));
    s.prepareAndWait();
    ASSERT_TRUE(s.item->isAudioStalled());
    s.item->setVideoTime(MediaTime::fromSeconds(1.0));
    EXPECT_DOUBLE_EQ(s.item->currentPlaybackTime(), 1.0);
    s.item->setAudioTime(MediaTime::fromSeconds(2.0));  // ignored: no audio feeds the clock
    EXPECT_DOUBLE_EQ(s.item->currentPlaybackTime(), 1.0);
}

TEST(MEPlayerItem, SelectingTheOtherAudioStreamSwitchesWhatIsDecoded) {
    Session s(mediaPath("two_audio.mkv"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    auto tracks = s.item->assetTracks();
    std::vector<std::shared_ptr<TrackProtocol>> audios;
    for (auto& t : tracks)
        if (t->mediaType() == MediaType::audio) audios.push_back(t);
    ASSERT_EQ(audios.size(), 2u);
    EXPECT_TRUE(audios[0]->isEnabled());
    EXPECT_FALSE(audios[1]->isEnabled());
    s.item->select(audios[1]);
    Drain d = drainAll(s);
    EXPECT_GT(d.audioFrames, 0);
    // The read thread makes the change (before the seek the selection asks for), so it shows once
    // the file has played from there.
    EXPECT_FALSE(audios[0]->isEnabled());
    EXPECT_TRUE(audios[1]->isEnabled());
}

// Bit-rate adaptation switches the video stream from whichever thread changed a queue (read,
// decode, outputs) while the read thread reads, and an output may still report a change after the
// close operation has freed the streams. These options never throttle the buffering snapshots
// and switch to the other video stream every time they are asked.
TEST(MEPlayerItem, AdaptationSwitchesVideoStreamsWhileReadingAndAfterClose) {
    test::Watchdog watchdog;
    struct SwitchingOptions : OrvOptions {
        bool isThrottled() override { return false; }
        std::optional<std::pair<int64_t, int64_t>> adaptBitRate(
            const VideoAdaptationState& state) override {
            if (state.bitRates.size() != 2 || state.bitRateStates.empty()) return std::nullopt;
            const int64_t current = state.bitRateStates.back().bitRate;
            ++switches;
            return std::pair{current,
                             current == state.bitRates[0] ? state.bitRates[1] : state.bitRates[0]};
        }
        std::atomic<int> switches{0};
    };
    auto options = std::make_shared<SwitchingOptions>();
    Session s(mediaPath("two_video_bitrates.mp4"), options);
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    auto video = s.item->videoTrack();
    auto audio = s.item->audioTrack();
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(s.item->assetTracks().size(), 3u);

    // Each track is pulled on a thread of its own, as the outputs do, while the file is read.
    constexpr int kSwitches = 40;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto done = [&] {
        std::lock_guard lock(s.recorder->mutex);
        return options->switches.load() >= kSwitches || s.recorder->allSatisfied() ||
               std::chrono::steady_clock::now() > deadline;
    };
    auto pulling = [&](std::shared_ptr<PlayerItemTrackProtocol> track) {
        return std::async(std::launch::async, [&, track] {
            while (!done())
                if (!track->nextFrame()) std::this_thread::sleep_for(200us);
        });
    };
    auto pullingVideo = pulling(video);
    auto pullingAudio = pulling(audio);
    ZV_EXPECT_FINISHES(pullingVideo, 30s);
    ZV_EXPECT_FINISHES(pullingAudio, 30s);
    EXPECT_GE(options->switches.load(), kSwitches);
    EXPECT_NE(s.item->state(), MESourceState::failed);

    // Shut down from a seek's completion, on the read thread right after the seek steps have
    // emptied the tracks: the read loop stops before it reads another packet, so the tracks are
    // not at their end of input (where adaptation does nothing) when the late report comes.
    std::promise<void> shut;
    s.item->seek(1.0, [&](bool) {
        s.item->shutdown();
        shut.set_value();
    });
    auto shutDown = shut.get_future();
    ZV_EXPECT_FINISHES(shutDown, 20s);
    // The close operation sets the duration back to 0 once it has closed the demuxer.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         s.item->duration() != 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(s.item->duration(), 0);
    const int before = options->switches.load();
    s.item->capacityChanged(*video);  // an output's late report
    EXPECT_GT(options->switches.load(), before) << "the late report did not reach adaptation";
}

TEST(MEPlayerItem, LoopPlayRunsPassAfterPass) {
    auto options = std::make_shared<OrvOptions>();
    options->isLoopPlay = true;
    Session s(mediaPath("av_h264_aac.mp4"), options);
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    int passes = 0;
    double last = -1;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    auto video = s.item->videoTrack();
    auto audio = s.item->audioTrack();
    while (passes < 5 && std::chrono::steady_clock::now() < deadline) {
        bool got = false;
        if (auto f = video->nextFrame()) {
            if (f->seconds() < last) ++passes;
            last = f->seconds();
            got = true;
        }
        if (audio->nextFrame()) got = true;
        if (!got) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(passes, 5);
    EXPECT_NE(s.item->state(), MESourceState::failed);
}

// Many seeks while both tracks are being consumed: no hang, no crash, and the item keeps playing.
TEST(MEPlayerItem, SeekStormDuringPlayback) {
    Session s(mediaPath("av_h264_aac.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    std::atomic<bool> stop{false};
    auto consumer = std::async(std::launch::async, [&] {
        while (!stop) {
            s.item->videoTrack()->nextFrame();
            s.item->audioTrack()->nextFrame();
            std::this_thread::yield();
        }
    });
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> when(0.0, 2.9);
    std::atomic<int> completions{0};
    for (int i = 0; i < 300; ++i) {
        s.item->seek(when(rng), [&](bool) { ++completions; });
        if (i % 10 == 0) std::this_thread::sleep_for(1ms);
    }
    std::promise<bool> done;
    s.item->seek(1.0, [&](bool ok) { done.set_value(ok); });
    auto last = done.get_future();
    ZV_EXPECT_FINISHES(last, 20s);
    stop = true;
    ZV_EXPECT_FINISHES(consumer, 20s);
    EXPECT_TRUE(last.get());
    EXPECT_NE(s.item->state(), MESourceState::failed);
}

// An output that reports the clock after a seek has been asked for, but before the read thread
// has carried it out, must not change where the demuxer goes. The read thread is held inside a
// buffering report (made on it while it hands a packet on) so that the report comes exactly in
// that window.
TEST(MEPlayerItem, ClockReportBetweenSeekRequestAndSeekKeepsTheTarget) {
    auto options = std::make_shared<OrvOptions>();
    test::useSanitizerSafeDecoding(*options);
    auto recorder = std::make_shared<HoldingRecorder>();
    auto item = MEPlayerItem::make(mediaPath("av_h264_aac.mp4"), options);
    item->setDelegate(recorder);
    item->prepare();
    ASSERT_TRUE(recorder->waitUntilHeld()) << "the read thread never made a buffering report";
    ASSERT_EQ(item->state(), MESourceState::reading);
    constexpr double kTarget = 2.0;
    std::promise<bool> done;
    item->seek(kTarget, [&](bool ok) { done.set_value(ok); });
    // The audio output reports where it was before the seek.
    item->setAudioTime(MediaTime::fromSeconds(0.2));
    recorder->release();
    auto result = done.get_future();
    ZV_EXPECT_FINISHES(result, 10s);
    EXPECT_TRUE(result.get());
    std::shared_ptr<MEFrame> first;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !first && std::chrono::steady_clock::now() < deadline;) {
        first = item->videoTrack()->nextFrame();
        if (!first) std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->seconds(), kTarget, 0.05);
    item->shutdown();
}

// Inputs the fuzzer found to crash or hang the engine (tests/fixtures/fuzz, see its README): each
// now plays to an end, reported as finished or failed. A ".seeks" file is a fuzz_media_seek input:
// a header (the seek count in the low two bits of byte 0, then per seek the target in hundredths
// of a second, 16 bits little-endian, and the frames to pull before it) and the media after it;
// the hangs these inputs found were races, so each is played a number of times.
TEST(MEPlayerItem, FuzzerFoundInputsPlayToAnEnd) {
    constexpr int kRuns = 30;
    test::TempDir tmp;
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZV_TEST_FIXTURES "/fuzz")) {
        if (entry.path().filename() == "README.md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++played;
        std::string media = entry.path().string();
        std::vector<std::pair<double, int>> seeks;  // target, frames pulled before it
        if (entry.path().extension() == ".seeks") {
            std::ifstream in(media, std::ios::binary);
            const std::string data(std::istreambuf_iterator<char>(in), {});
            ASSERT_FALSE(data.empty());
            size_t at = 1;
            for (size_t i = 0; i < (uint8_t(data[0]) & 3u) && at + 3 <= data.size(); ++i, at += 3)
                seeks.emplace_back((uint8_t(data[at]) | uint8_t(data[at + 1]) << 8) / 100.0,
                                   uint8_t(data[at + 2]));
            media = tmp.file("input");
            std::ofstream(media, std::ios::binary) << data.substr(at);
        }
        for (int run = 0; run < kRuns; ++run) {
            Session s(media);
            s.prepareAndWait();
            int pulled = 0;
            size_t next = 0;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            auto ended = [&] {
                std::lock_guard lock(s.recorder->mutex);
                return s.recorder->failed || s.recorder->allSatisfied() ||
                       (s.item->state() == MESourceState::finished && !s.item->videoTrack() &&
                        !s.item->audioTrack());
            };
            while (s.recorder->opened && !(next == seeks.size() && ended()) &&
                   std::chrono::steady_clock::now() < deadline) {
                bool got = false;
                for (auto track : {s.item->videoTrack(), s.item->audioTrack()})
                    if (track && track->nextFrame()) got = true, ++pulled;
                if (next < seeks.size() && pulled >= seeks[next].second) {
                    {
                        std::lock_guard lock(s.recorder->mutex);
                        s.recorder->finished.clear();
                    }
                    s.item->seek(seeks[next++].first, nullptr);
                }
                if (!got) std::this_thread::sleep_for(200us);
            }
            ASSERT_TRUE(ended()) << "run " << run << ", state " << int(s.item->state());
        }
    }
    EXPECT_GT(played, 0);
}

// What happens to the file while it plays. The read thread is held at its first packets while
// the file changes, so the change comes while most of the file is still unread.
TEST(MEPlayerItem, FileChangedWhilePlaying) {
    test::TempDir tmp;
    auto copyOf = [&](const std::string& name, size_t bytes = SIZE_MAX) {
        std::ifstream in(mediaPath(name), std::ios::binary);
        std::string data(std::istreambuf_iterator<char>(in), {});
        std::ofstream(tmp.file(name), std::ios::binary) << data.substr(0, bytes);
        return std::pair{tmp.file(name), data};
    };
    struct Held {
        std::shared_ptr<HoldingRecorder> recorder = std::make_shared<HoldingRecorder>();
        Session session;
        explicit Held(const std::string& path)
            : session(path, std::make_shared<OrvOptions>(), recorder) {
            session.item->prepare();
            EXPECT_TRUE(recorder->waitUntilHeld());
        }
    };
    auto ended = [](Session& s) {
        std::lock_guard lock(s.recorder->mutex);
        return s.recorder->failed == 1 || s.recorder->allSatisfied();
    };
    const int allFrames = 75;  // 3 s at 25 frames a second

    {
        SCOPED_TRACE("deleted: plays on from what is open");
        Held h(copyOf("av_h264_aac.mp4").first);
        Session& s = h.session;
        ASSERT_EQ(unlink(s.item->url().c_str()), 0);
        h.recorder->release();
        Drain d = drainAll(s);
        EXPECT_TRUE(s.recorder->allSatisfied());
        EXPECT_EQ(s.recorder->failed, 0);
        EXPECT_EQ(d.videoFrames, allFrames);
        EXPECT_GT(d.audioFrames, 0);
    }
    {
        SCOPED_TRACE("truncated: ends at the cut");
        auto [path, data] = copyOf("faststart_h264_aac.mp4");
        Held h(path);
        Session& s = h.session;
        ASSERT_EQ(truncate(path.c_str(), off_t(data.size() / 2)), 0);
        h.recorder->release();
        Drain d = drainAll(s);
        EXPECT_TRUE(ended(s));
        EXPECT_GT(d.videoFrames, 0);
        EXPECT_LT(d.videoFrames, allFrames);
        if (s.recorder->failed) {
            ASSERT_NE(s.recorder->error, nullptr);
            EXPECT_EQ(s.recorder->error->code(), int(OrvPlayerErrorCode::readFrame));
        }
    }
    {
        SCOPED_TRACE("growing: plays what is there, then ends without spinning");
        auto [path, data] = copyOf("av_h264_aac.ts", 40 * 1024);
        Session s(path);
        s.prepareAndWait();
        ASSERT_EQ(s.recorder->opened, 1);
        // The writer goes on appending while the file plays.
        std::atomic<bool> stop{false};
        auto writer = std::async(std::launch::async, [&, p = path, d = data] {
            std::ofstream out(p, std::ios::binary | std::ios::app);
            for (size_t at = 40 * 1024; at < d.size() && !stop; at += 16 * 1024) {
                out << d.substr(at, 16 * 1024) << std::flush;
                std::this_thread::sleep_for(20ms);
            }
        });
        Drain d = drainAll(s);
        stop = true;
        ZV_EXPECT_FINISHES(writer, 10s);
        EXPECT_TRUE(s.recorder->allSatisfied());
        EXPECT_GT(d.videoFrames, 0);
        EXPECT_EQ(s.item->state(), MESourceState::finished);
        // Ended, the item uses no CPU: half a second of waiting costs far less than half a second.
        auto cpuSeconds = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        const double before = cpuSeconds();
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(cpuSeconds() - before, 0.25);
    }
}

// A file that cannot be opened fails with formatOpenInput, and the underlying error carries the
// system's reason.
TEST(MEPlayerItem, UnopenableFileReportsTheSystemsReason) {
    test::TempDir tmp;
    auto failure = [](const std::string& path) -> std::pair<int, std::string> {
        Session s(path);
        s.prepareAndWait();
        if (s.recorder->failed != 1 || !s.recorder->error) return {-1, "no error reported"};
        auto u = s.recorder->error->underlying();
        return {s.recorder->error->code(), u ? u->description() : "no underlying error"};
    };
    const std::pair<std::string, std::string> cases[] = {
        {tmp.file(""), "Is a directory"},
        {tmp.file("missing.mp4"), "No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        auto [code, text] = failure(path);
        EXPECT_EQ(code, int(OrvPlayerErrorCode::formatOpenInput));
        EXPECT_EQ(text, reason);
    }
    // Permissions: root reads any file, so the open runs in a new process of this test program
    // that gives up root before it starts any thread (UnreadableFileInAChild, below).
    const std::string locked = tmp.file("locked.mp4");
    std::filesystem::copy_file(mediaPath("av_short_1s.mp4"), locked);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(tmp.file("").c_str(), 0755), 0);
    const std::string filter = "--gtest_filter=MEPlayerItem.UnreadableFileInAChild";
    char* args[] = {const_cast<char*>("engine_source_tests"), const_cast<char*>(filter.c_str()),
                    nullptr};
    setenv("ZV_UNREADABLE_FILE", locked.c_str(), 1);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ);
    unsetenv("ZV_UNREADABLE_FILE");
    ASSERT_EQ(spawned, 0);
    auto exited = std::async(std::launch::async, [child] {
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    });
    ZV_EXPECT_FINISHES(exited, 30s);
    const int status = exited.get();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unreadable file was not reported as such (see the child's output above)";
}

// Run by UnopenableFileReportsTheSystemsReason in a process of its own; skipped otherwise.
TEST(MEPlayerItem, UnreadableFileInAChild) {
    const char* path = std::getenv("ZV_UNREADABLE_FILE");
    if (!path) GTEST_SKIP() << "run by UnopenableFileReportsTheSystemsReason";
    if (geteuid() == 0) {
        ASSERT_TRUE(setgid(65534) == 0 && setuid(65534) == 0);
        // Giving up root makes the process undumpable, which would keep the leak checker of a
        // sanitizer build from inspecting it at exit.
        prctl(PR_SET_DUMPABLE, 1);
    }
    Session s(path);
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->failed, 1);
    ASSERT_NE(s.recorder->error, nullptr);
    EXPECT_EQ(s.recorder->error->code(), int(OrvPlayerErrorCode::formatOpenInput));
    ASSERT_NE(s.recorder->error->underlying(), nullptr);
    EXPECT_EQ(s.recorder->error->underlying()->description(), "Permission denied");
}

TEST(MEPlayerItem, OpenShutdownCyclesLeaveNothingRunning) {
    std::vector<std::weak_ptr<MEPlayerItem>> items;
    for (int i = 0; i < 100; ++i) {
        auto options = std::make_shared<OrvOptions>();
        test::useSanitizerSafeDecoding(*options);
        auto item = MEPlayerItem::make(mediaPath(i % 2 ? "av_h264_aac.mp4" : "music.mp3"), options);
        item->prepare();
        if (i % 3 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
        item->shutdown();
        item->shutdown();  // a second shutdown changes nothing
        items.push_back(item);
    }
    auto allClosed = std::async(std::launch::async, [&] {
        for (auto& w : items)
            while (!w.expired()) std::this_thread::sleep_for(2ms);
    });
    ZV_EXPECT_FINISHES(allClosed, 60s);
}

// --- frame steps and chapters ---

// The picture the outputs take next (due by the clock), within a generous deadline.
std::shared_ptr<MEFrame> nextDuePicture(Session& s) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms))
        if (auto frame = s.item->nextOutputFrame(MediaType::video)) return frame;
    return nullptr;
}

// The time the picture shows in its own pixels.
std::optional<double> codeOf(const MEFrame& frame) {
    const auto* video = dynamic_cast<const VideoVTBFrame*>(&frame);
    if (!video || !video->corePixelBuffer()) return std::nullopt;
    const auto image = video->corePixelBuffer()->makeImage();
    if (!image) return std::nullopt;
    return test::readStillFrameCode(image->rgb.data(), image->width, image->height,
                                    image->bytesPerRow);
}

struct StepCase {
    const char* file;
    double start;     // about where the steps begin
    double keyFrame;  // a key frame the steps cross
};

// The film's pictures from `from` to `to` in order, as the decoder hands them out.
std::vector<double> picturesBetween(Session& s, double from, double to) {
    std::promise<bool> seeked;
    s.item->seek(from, [&](bool ok) { seeked.set_value(ok); });
    seeked.get_future().get();
    std::vector<double> times;
    auto video = s.item->videoTrack();
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until && (times.empty() || times.back() < to);)
        if (auto frame = video->nextFrame())
            times.push_back(frame->seconds());
        else
            std::this_thread::sleep_for(1ms);
    return times;
}

// Each step shows exactly the neighbouring picture, by its time and by what it shows, back
// across a key frame and forward again, several times in a row: H.264 with B-frames and a 10 s
// GOP, HEVC with open GOPs (pictures after the key frame that refer to the GOP before), and a
// variable frame rate.
TEST(MEPlayerItem, FrameStepsLandOnTheNeighbouringPicture) {
    const std::vector<StepCase> cases = {
        {"tc_h264_gop10s.mp4", 10.08, 10.0},
        {"tc_hevc10_opengop.mkv", 4.1, 4.0},
        {"tc_vfr.mkv", 4.1, 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Session s(mediaPath(c.file));
        s.prepareAndWait();
        ASSERT_EQ(s.recorder->opened, 1);
        const std::vector<double> pictures = picturesBetween(s, c.start - 0.4, c.start + 0.2);
        auto index = std::lower_bound(pictures.begin(), pictures.end(), c.start) - pictures.begin();
        ASSERT_GE(index, 6);
        ASSERT_LT(size_t(index), pictures.size());
        std::promise<bool> seeked;
        s.item->seek(pictures[size_t(index)], [&](bool ok) { seeked.set_value(ok); });
        ASSERT_TRUE(seeked.get_future().get());
        auto shown = nextDuePicture(s);
        ASSERT_NE(shown, nullptr);
        ASSERT_NEAR(shown->seconds(), pictures[size_t(index)], 0.001);
        // The film's own clock may start later than its pictures' (a container's start offset).
        const auto firstCode = codeOf(*shown);
        ASSERT_TRUE(firstCode.has_value());
        const double codeOffset = *firstCode - shown->seconds();
        bool crossed = false;
        // Five back (over the key frame), then five forward to where it began.
        for (int direction : {-1, -1, -1, -1, -1, 1, 1, 1, 1, 1}) {
            index += direction;
            const double expected = pictures[size_t(index)];
            std::promise<bool> stepped;
            s.item->stepFrame(shown->seconds(), direction, [&](bool ok) { stepped.set_value(ok); });
            ASSERT_TRUE(stepped.get_future().get());
            shown = nextDuePicture(s);
            ASSERT_NE(shown, nullptr) << "no picture after a step to " << expected;
            EXPECT_NEAR(shown->seconds(), expected, 0.0005) << "step " << direction;
            const auto code = codeOf(*shown);
            ASSERT_TRUE(code.has_value()) << "unreadable picture at " << expected;
            EXPECT_NEAR(*code - codeOffset, expected, 0.0015) << "the picture shows another time";
            EXPECT_NEAR(s.item->currentPlaybackTime(), expected, 0.0005) << "the clock";
            if (expected < c.keyFrame) crossed = true;
        }
        EXPECT_TRUE(crossed);
    }
}

// Paused, the sound's last reports still stand for the clock: a step forward from the last
// picture due by them must bring the next one all the same (it is not due by the sound).
TEST(MEPlayerItem, FrameStepForwardLandsWhileTheSoundIsPaused) {
    Session s(mediaPath("tc_h264_gop10s.mp4"));
    s.prepareAndWait();
    ASSERT_EQ(s.recorder->opened, 1);
    for (int i = 0; i < 5000 && s.item->videoTrack()->queuedFrameCount() < 4; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(firstSound(s), nullptr) << "the sound never started";
    // Playing: the output reports its time as it goes, and the pictures due are taken.
    std::shared_ptr<MEFrame> shown;
    for (int i = 0; i < 8; ++i) {
        s.item->setAudioTime(MediaTime::fromSeconds(0.02 * i));
        while (auto frame = s.item->nextOutputFrame(MediaType::video)) shown = frame;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(shown, nullptr);
    // Paused: no more reports, and every picture due by the last one is taken.
    while (auto frame = s.item->nextOutputFrame(MediaType::video)) shown = frame;
    std::promise<bool> stepped;
    s.item->stepFrame(shown->seconds(), 1, [&](bool ok) { stepped.set_value(ok); });
    ASSERT_TRUE(stepped.get_future().get());
    auto next = nextDuePicture(s);
    ASSERT_NE(next, nullptr) << "the picture stepped to never came due";
    EXPECT_NEAR(next->seconds(), shown->seconds() + 0.04, 0.0005);
    EXPECT_NEAR(s.item->currentPlaybackTime(), next->seconds(), 0.0005);
}

// The first picture has nothing before it: a step back stays on it.
TEST(MEPlayerItem, FrameStepBackFromTheFirstPictureStaysThere) {
    Session s(mediaPath("tc_h264_gop10s.mp4"));
    s.prepareAndWait();
    auto shown = nextDuePicture(s);
    ASSERT_NE(shown, nullptr);
    ASSERT_NEAR(shown->seconds(), 0, 0.001);
    std::promise<bool> stepped;
    s.item->stepFrame(shown->seconds(), -1, [&](bool ok) { stepped.set_value(ok); });
    stepped.get_future().get();
    shown = nextDuePicture(s);
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->seconds(), 0, 0.001);
}

// Chapters as the container names them, Matroska and MP4 alike; none for a film without.
TEST(MEPlayerItem, ChaptersAreReadFromTheContainer) {
    const std::vector<MediaChapter> expected = {{0, 4, "Anfang"}, {4, 8, "Mitte"}, {8, 12, "Ende"}};
    for (const char* file : {"tc_chapters.mkv", "tc_chapters.mp4"}) {
        SCOPED_TRACE(file);
        Session s(mediaPath(file));
        s.prepareAndWait();
        ASSERT_EQ(s.recorder->opened, 1);
        EXPECT_EQ(s.item->chapters(), expected);
    }
    Session plain(mediaPath("tc_h264_gop10s.mp4"));
    plain.prepareAndWait();
    ASSERT_EQ(plain.recorder->opened, 1);
    EXPECT_TRUE(plain.item->chapters().empty());
}

}  // namespace
}  // namespace zv
