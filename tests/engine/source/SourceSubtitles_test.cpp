// The media source's subtitle tracks on a generated film: what it offers, what the shown track
// brings to the video view's feed, and that a track chosen later has at once what was read.
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace zv
