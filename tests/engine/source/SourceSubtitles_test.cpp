// The media source's subtitle tracks on a generated film: what it offers, what the shown track
// brings to the video view's feed, and that a track chosen later has at once what was read.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "engine/source/MEPlayerItem.h"
#include "support/Media.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::mediaPath;

// What the feed has brought so far, taken as the video view takes it.
struct Taken {
    SubtitleFeed::Cursor cursor;
    bool active = false;
    std::string header;
    std::string text;  // every event's line, one after another
    bool update(SubtitleFeed& feed) {
        SubtitleFeed::Update u;
        if (!feed.take(cursor, u)) return false;
        if (u.restart) {
            header = u.header;
            text.clear();
        }
        active = u.active;
        for (auto& e : u.events) text += e.line + '\n';
        return true;
    }
    // Takes until `done` holds, 20 s at most.
    template <class Pred>
    bool until(SubtitleFeed& feed, Pred done) {
        for (auto end = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms)) {
            update(feed);
            if (done()) return true;
        }
        return false;
    }
};

TEST(SourceSubtitles, StreamsFilesBesideAndAskedForAreOfferedAndTheChosenOneFeedsTheView) {
    auto options = std::make_shared<OrvOptions>();
    test::useSanitizerSafeDecoding(*options);
    options->subtitleFiles = {mediaPath("subtitles_broken.srt")};
    auto item = MEPlayerItem::make(mediaPath("subtitled.mkv"), options);
    item->prepare();
    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks;
    for (auto end = std::chrono::steady_clock::now() + 20s;
         tracks.empty() && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms))
        tracks = item->subtitleTracks();

    // The film's two streams, the file beside it (its language from the name), the file asked
    // for, which is no subtitle: offered greyed.
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0]->language(), "eng");
    EXPECT_TRUE(tracks[0]->isEnabled()) << "default-marked: shown from the start";
    EXPECT_EQ(tracks[1]->name(), "Kommentar");
    EXPECT_EQ(tracks[1]->language(), "ger");
    EXPECT_FALSE(tracks[1]->isEnabled());
    EXPECT_EQ(tracks[2]->name(), "subtitled.en.srt");
    EXPECT_EQ(tracks[2]->language(), "en");
    EXPECT_EQ(tracks[3]->name(), "subtitles_broken.srt");
    EXPECT_FALSE(tracks[3]->isPlayable());
    for (auto& t : tracks) EXPECT_EQ(t->mediaType(), MediaType::subtitle);

    auto& feed = *item->subtitleFeed();
    Taken taken;
    EXPECT_TRUE(taken.until(feed, [&] {
        return taken.text.find("ONE ONE ONE") != std::string::npos &&
               taken.text.find("TWO TWO TWO") != std::string::npos;
    })) << taken.text;
    EXPECT_TRUE(taken.active);

    // The ASS stream was read all along though not shown: chosen now, its event of 0-60 s is
    // there at once, with its style, though reading has long gone past its packet.
    item->select(tracks[1]);
    EXPECT_TRUE(tracks[1]->isEnabled());
    EXPECT_FALSE(tracks[0]->isEnabled());
    ASSERT_TRUE(taken.update(feed));
    EXPECT_NE(taken.header.find("Style: Green"), std::string::npos);
    EXPECT_NE(taken.text.find("GRUEN GRUEN"), std::string::npos);
    EXPECT_EQ(taken.text.find("ONE ONE ONE"), std::string::npos);

    // Off, then the file beside the film; the broken one cannot be chosen.
    item->hideSubtitles();
    ASSERT_TRUE(taken.update(feed));
    EXPECT_FALSE(taken.active);
    EXPECT_FALSE(tracks[1]->isEnabled());
    item->select(tracks[3]);
    EXPECT_FALSE(taken.update(feed) && taken.active);
    item->select(tracks[2]);
    ASSERT_TRUE(taken.update(feed));
    EXPECT_TRUE(taken.active);
    EXPECT_NE(taken.text.find("SIDE SIDE"), std::string::npos);

    // A file added while playing is offered and shown at once.
    auto added = item->addSubtitleFile(mediaPath("subtitled.en.srt"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->isEnabled());
    EXPECT_EQ(item->subtitleTracks().size(), 5u);
    EXPECT_EQ(item->subtitleTracks().back(), added);
    EXPECT_FALSE(tracks[2]->isEnabled());
    item->shutdown();
}

// A bitmap track's events as the video view takes them, and the one it shows at a time: the last
// that started, until its end or the next one's start.
struct TakenBitmaps {
    SubtitleFeed::Cursor cursor;
    std::vector<SubtitleEvent> events;
    void update(SubtitleFeed& feed) {
        SubtitleFeed::Update u;
        if (!feed.take(cursor, u)) return;
        if (u.restart) events.clear();
        for (auto& e : u.events) events.push_back(std::move(e));
        std::stable_sort(events.begin(), events.end(),
                         [](auto& a, auto& b) { return a.startMs < b.startMs; });
    }
    const SubtitleEvent* shownAt(int64_t ms) const {
        const SubtitleEvent* shown = nullptr;
        for (size_t i = 0; i < events.size() && events[i].startMs <= ms; ++i) {
            int64_t end = events[i].startMs + events[i].durationMs;
            if (i + 1 < events.size()) end = std::min(end, events[i + 1].startMs);
            shown = ms < end ? &events[i] : nullptr;
        }
        return shown;
    }
    // The fixture's event shown at `ms`: its number (its rectangle's x / 4) and whether it is
    // the red or the blue track's; -1 when none.
    std::pair<int, char> pictureAt(int64_t ms) const {
        const SubtitleEvent* e = shownAt(ms);
        if (!e || e->bitmaps.empty() || !e->bitmaps[0].pixels || e->bitmaps[0].pixels->empty())
            return {-1, '-'};
        const uint32_t p = e->bitmaps[0].pixels->front();
        const uint32_t r = (p >> 16) & 0xff, b = p & 0xff;
        return {e->bitmaps[0].x / 4, r > b ? 'r' : 'b'};
    }
};

// A film with two PGS streams of 80 pictures each (about 290 KB each decoded): each stream
// keeps its packets, not its pictures, within the bytes it may keep (the default, or a bound so
// low that only the packets near the playback position fit), and decoded pictures are held only
// for the shown track. After a seek and after a switch of tracks the picture shown is the one
// due, also one that began before the key frame the seek lands on (while its packet is kept).
TEST(SourceSubtitles,
     BitmapStreamsKeepTheirBytesBoundedAndShowTheRightPictureAfterASwitchAndASeek) {
    struct Case {
        size_t bytesPerStream;  // 0: the default
        double firstSeek;       // where the pictures are checked
        double secondSeek;
    };
    // With everything kept, the first seek lands on the key frame at 10 s after the picture of
    // 9.75 s began; with almost nothing kept, the check waits for what is read after landing.
    for (const Case c : {Case{0, 10.1, 30.1}, Case{16 * 1024, 10.6, 30.6}}) {
        SCOPED_TRACE(c.bytesPerStream);
        auto options = std::make_shared<OrvOptions>();
        test::useSanitizerSafeDecoding(*options);
        // Without outputs nothing plays: the whole film is read in.
        options->maxBufferDuration = 100;
        if (c.bytesPerStream) options->subtitleKeptBytesPerStream = c.bytesPerStream;
        const size_t bound = c.bytesPerStream ? c.bytesPerStream : size_t(1) << 20;
        auto item = MEPlayerItem::make(mediaPath("subtitled_pgs.mkv"), options);
        item->prepare();
        std::vector<std::shared_ptr<MediaPlayerTrack>> tracks;
        for (auto end = std::chrono::steady_clock::now() + 20s;
             tracks.size() < 2 && std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(5ms))
            tracks = item->subtitleTracks();
        ASSERT_EQ(tracks.size(), 2u);
        ASSERT_TRUE(tracks[0]->isEnabled()) << "the red track is marked default";

        auto& feed = *item->subtitleFeed();
        TakenBitmaps taken;
        auto until = [&](auto done) {
            for (auto end = std::chrono::steady_clock::now() + 20s;
                 std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms)) {
                taken.update(feed);
                if (done()) return true;
            }
            return false;
        };
        // Read to the last picture (39.75 s).
        ASSERT_TRUE(until([&] { return taken.pictureAt(39800).first == 79; }));
        for (auto& t : tracks)
            EXPECT_LE(item->subtitleBytesKept(*t), bound) << t->language().value_or("");
        EXPECT_LE(feed.bytes(), SubtitleFeed::kMaxBytes);

        auto seek = [&](double to) {
            std::promise<bool> done;
            item->seek(to, [&](bool ok) { done.set_value(ok); });
            auto f = done.get_future();
            ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
            EXPECT_TRUE(f.get());
        };
        const auto due = [](double t) { return int((t - 0.25) / 0.5); };
        const int64_t first = int64_t(c.firstSeek * 1000), second = int64_t(c.secondSeek * 1000);
        seek(c.firstSeek);
        EXPECT_TRUE(until([&] {
            return taken.pictureAt(first) == std::pair(due(c.firstSeek), 'r');
        })) << taken.pictureAt(first).first;
        item->select(tracks[1]);
        EXPECT_TRUE(tracks[1]->isEnabled());
        EXPECT_TRUE(until([&] {
            return taken.pictureAt(first) == std::pair(due(c.firstSeek), 'b');
        })) << taken.pictureAt(first).first
            << taken.pictureAt(first).second;
        seek(c.secondSeek);
        EXPECT_TRUE(until([&] {
            return taken.pictureAt(second) == std::pair(due(c.secondSeek), 'b');
        })) << taken.pictureAt(second).first
            << taken.pictureAt(second).second;
        // Back to the red one, then to its last picture: still bounded. (The read may have
        // reached the end while the blue one was shown, and with almost nothing kept the red
        // packets farthest from the position are gone: a seek there reads them again.)
        item->select(tracks[0]);
        EXPECT_TRUE(
            until([&] { return taken.pictureAt(second) == std::pair(due(c.secondSeek), 'r'); }));
        seek(39.6);
        EXPECT_TRUE(until([&] { return taken.pictureAt(39800) == std::pair(79, 'r'); }))
            << taken.pictureAt(39800).first << taken.pictureAt(39800).second;
        for (auto& t : tracks) EXPECT_LE(item->subtitleBytesKept(*t), bound);
        EXPECT_LE(feed.bytes(), SubtitleFeed::kMaxBytes);
        item->shutdown();
    }
}

// What a host carries over from the user (the same file again, the next file of a list) is
// shown at open in place of the film's default; where it is not there, the film decides. The
// film's tracks: English (default-marked), German, the English file beside it, a broken file.
TEST(SourceSubtitles, TheTrackAHostWantsIsShownWhereItIsThere) {
    using Wanted = OrvOptions::WantedSubtitles;
    struct Case {
        const char* name;
        std::optional<Wanted> wanted;
        int shown;  // the track shown; -1 none
    } const cases[] = {
        {"nothing carried: the default-marked stream", std::nullopt, 0},
        {"off", Wanted{true, std::nullopt, {}}, -1},
        {"by place", Wanted{false, 1, {}}, 1},
        {"by place before the languages", Wanted{false, 2, {"ger"}}, 2},
        {"a place that does not play: the languages", Wanted{false, 3, {"ger"}}, 1},
        {"by language", Wanted{false, std::nullopt, {"fra", "GER"}}, 1},
        {"the file's language as its name says it", Wanted{false, std::nullopt, {"en"}}, 2},
        {"a language not there: the film's default", Wanted{false, std::nullopt, {"fra"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = std::make_shared<OrvOptions>();
        test::useSanitizerSafeDecoding(*options);
        options->subtitleFiles = {mediaPath("subtitles_broken.srt")};
        options->wantedSubtitles = c.wanted;
        auto item = MEPlayerItem::make(mediaPath("subtitled.mkv"), options);
        item->prepare();
        // Opened: the tracks are made and the one to show is shown.
        for (auto end = std::chrono::steady_clock::now() + 20s;
             (item->state() == MESourceState::idle || item->state() == MESourceState::opening) &&
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(5ms)) {
        }
        const auto tracks = item->subtitleTracks();
        ASSERT_EQ(tracks.size(), 4u);
        int shown = -1;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i]->isEnabled()) shown = int(i);
        EXPECT_EQ(shown, c.shown);
        item->shutdown();
    }
}

}  // namespace
}  // namespace zv
