// The feed of the shown subtitle track: bounded by bytes around where the producer stands, a
// bitmap picture handed twice held once, and the consumer told to start afresh when events go.
#include "engine/model/SubtitleFeed.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// A bitmap event at `startMs`: a 100 x 100 picture (40 000 bytes of pixels).
SubtitleEvent picture(int64_t startMs) {
    SubtitleEvent e;
    e.startMs = startMs;
    e.durationMs = 1000;
    SubtitleBitmap b;
    b.width = 100;
    b.height = 100;
    b.pixels = std::make_shared<std::vector<uint32_t>>(100 * 100, 0xFFFFFFFFu);
    e.bitmaps.push_back(std::move(b));
    return e;
}

std::vector<int64_t> starts(const std::vector<SubtitleEvent>& events) {
    std::vector<int64_t> out;
    for (auto& e : events) out.push_back(e.startMs);
    return out;
}

TEST(SubtitleFeed, KeepsTheBitmapEventsNearestThePositionWithinItsBytesAndEachPictureOnce) {
    const size_t one = SubtitleFeed::bytesOf(picture(0));
    SubtitleFeed feed(10 * one);  // ten pictures
    feed.start({}, {}, 640, 360);
    SubtitleFeed::Cursor cursor;
    SubtitleFeed::Update update;
    ASSERT_TRUE(feed.take(cursor, update));
    EXPECT_TRUE(update.restart);

    for (int64_t s = 0; s < 10'000; s += 1000) feed.add(picture(s));
    feed.add(picture(3000));  // read again after a seek
    EXPECT_EQ(feed.bytes(), 10 * one);
    ASSERT_TRUE(feed.take(cursor, update));
    EXPECT_FALSE(update.restart);
    EXPECT_EQ(update.events.size(), 10u);

    // Playback stands at 4 s when an eleventh comes: the bound is passed, the half nearest 4 s
    // stays, and the consumer starts afresh from it.
    feed.add({picture(10'000)}, 4000);
    EXPECT_LE(feed.bytes(), 5 * one);
    ASSERT_TRUE(feed.take(cursor, update));
    EXPECT_TRUE(update.restart);
    EXPECT_EQ(starts(update.events), (std::vector<int64_t>{2000, 3000, 4000, 5000, 6000}));
    // A picture that went may come again: it is new to the feed now.
    feed.add(picture(9000));
    ASSERT_TRUE(feed.take(cursor, update));
    EXPECT_EQ(starts(update.events), (std::vector<int64_t>{9000}));

    // A text track holds lines of one start side by side.
    feed.start("header", {});
    SubtitleEvent a, b;
    a.line = "0,0,Default,,0,0,0,,one";
    b.line = "1,0,Default,,0,0,0,,two";
    feed.add({a, b});
    ASSERT_TRUE(feed.take(cursor, update));
    EXPECT_TRUE(update.restart);
    EXPECT_EQ(update.events.size(), 2u);
}

}  // namespace
}  // namespace zv
