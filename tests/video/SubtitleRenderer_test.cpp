// The subtitle renderer without a window: what it draws for a time, in which colour, and where
// a bitmap subtitle's rectangle lands in the shown picture.
#include "video/SubtitleRenderer.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

constexpr const char* kGreenHeader =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Green,DejaVu Sans,40,&H0000FF00,&H0000FF00,&H00000000,&H00000000,1,0,0,0,100,100,0,"
    "0,1,0,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
    "MarginV, Effect, Text\n";

SubtitleFeed::Update textTrack(std::vector<SubtitleEvent> events) {
    SubtitleFeed::Update update;
    update.restart = true;
    update.active = true;
    update.header = kGreenHeader;
    update.events = std::move(events);
    return update;
}

SubtitleEvent text(int64_t startMs, int64_t durationMs, const std::string& words) {
    SubtitleEvent e;
    e.startMs = startMs;
    e.durationMs = durationMs;
    // As the decoders hand them over: ReadOrder, Layer, Style, Name, margins, Effect, Text.
    e.line = "0,0,Green,,0,0,0,," + words;
    return e;
}

// Pixels of pure green (premultiplied BGRA, mostly opaque) and of anything at all.
struct Count {
    int green = 0;
    int any = 0;
};
Count count(const SubtitleRenderer::Image& image) {
    Count c;
    for (uint32_t p : image.pixels) {
        if (p >> 24) ++c.any;
        const uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (a > 200 && g > 200 && r < 40 && b < 40) ++c.green;
    }
    return c;
}

TEST(SubtitleRenderer, TextShowsInsideItsTimeOnlyInItsStyleColour) {
    SubtitleRenderer renderer;
    renderer.apply(textTrack({text(1000, 1000, "HELLO"), text(5000, 1000, "AGAIN")}));
    SubtitleRenderer::Image image;
    struct Case {
        int64_t ms;
        bool shown;
    };
    for (const Case& c :
         {Case{500, false}, Case{1000, true}, Case{1500, true}, Case{1999, true}, Case{2000, false},
          Case{3000, false}, Case{5500, true}, Case{6500, false}}) {
        renderer.render(c.ms, 640, 360, 640, 360, image);
        const Count n = count(image);
        if (c.shown) {
            EXPECT_GT(n.green, 100) << "at " << c.ms << " ms";
            EXPECT_FALSE(image.box.empty()) << "at " << c.ms << " ms";
            // Style alignment 2: bottom centre.
            EXPECT_GT(image.box.y, 180) << "at " << c.ms << " ms";
        } else {
            EXPECT_EQ(n.any, 0) << "at " << c.ms << " ms";
            EXPECT_TRUE(image.box.empty()) << "at " << c.ms << " ms";
        }
    }
    // The same events at the same size: nothing to upload again.
    renderer.render(1500, 640, 360, 640, 360, image);
    EXPECT_FALSE(renderer.render(1600, 640, 360, 640, 360, image));
    // Another size (the picture was resized) draws again, scaled with it.
    const int smallWidth = image.box.width;
    EXPECT_TRUE(renderer.render(1600, 1280, 720, 640, 360, image));
    EXPECT_NEAR(image.box.width, 2 * smallWidth, smallWidth / 4);
}

// libass is made only once a text track is shown: a film without subtitles, one whose track is
// off, and one with a bitmap track never make it; the first text track does, and draws.
TEST(SubtitleRenderer, LibassIsMadeWhenATextTrackIsFirstShown) {
    SubtitleRenderer renderer;
    SubtitleRenderer::Image image;
    EXPECT_FALSE(renderer.hasTextRenderer());
    SubtitleFeed::Update off = textTrack({text(0, 2000, "HIDDEN")});
    off.active = false;
    renderer.apply(off);
    renderer.render(500, 640, 360, 640, 360, image);
    EXPECT_FALSE(renderer.hasTextRenderer());
    SubtitleFeed::Update bitmaps;
    bitmaps.restart = true;
    bitmaps.active = true;
    bitmaps.frameWidth = 640;
    bitmaps.frameHeight = 360;
    renderer.apply(bitmaps);
    renderer.render(500, 640, 360, 640, 360, image);
    EXPECT_FALSE(renderer.hasTextRenderer());
    renderer.apply(textTrack({text(0, 2000, "SHOWN")}));
    EXPECT_TRUE(renderer.hasTextRenderer());
    renderer.render(500, 640, 360, 640, 360, image);
    EXPECT_GT(count(image).green, 100);
}

TEST(SubtitleRenderer, AnEventReadAgainAfterASeekIsDrawnOnce) {
    // A decoder restarts its read order after a seek, so a re-read event comes with another
    // number; drawn twice, its semi-transparent edges would darken.
    SubtitleRenderer once, twice;
    once.apply(textTrack({text(0, 2000, "SAME")}));
    twice.apply(textTrack({text(0, 2000, "SAME")}));
    SubtitleFeed::Update again;
    again.active = true;
    auto reread = text(0, 2000, "SAME");
    reread.line = "7" + reread.line.substr(1);
    again.events = {reread};
    twice.apply(again);
    SubtitleRenderer::Image a, b;
    once.render(1000, 640, 360, 640, 360, a);
    twice.render(1000, 640, 360, 640, 360, b);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(SubtitleRenderer, BitmapRectanglesScaleIntoTheShownPictureUntilTheNextEvent) {
    SubtitleRenderer renderer;
    SubtitleFeed::Update update;
    update.restart = true;
    update.active = true;
    update.frameWidth = 720;
    update.frameHeight = 576;
    SubtitleEvent red;
    red.startMs = 1000;
    red.durationMs = 60000;  // unknown length: ended by the next event
    SubtitleBitmap box;
    box.x = 360;
    box.y = 400;
    box.width = 100;
    box.height = 40;
    box.pixels = std::make_shared<std::vector<uint32_t>>(size_t(box.width * box.height),
                                                         0xFFFF0000u);  // opaque red
    red.bitmaps.push_back(box);
    SubtitleEvent clear;  // a packet without rectangles ends what was shown
    clear.startMs = 3000;
    clear.durationMs = 0;
    update.events = {red, clear};
    renderer.apply(update);

    SubtitleRenderer::Image image;
    renderer.render(500, 360, 288, 720, 576, image);
    EXPECT_TRUE(image.box.empty());
    renderer.render(2000, 360, 288, 720, 576, image);
    // Half the frame's size: the rectangle at half its place and size.
    EXPECT_EQ(image.box.x, 180);
    EXPECT_EQ(image.box.y, 200);
    EXPECT_EQ(image.box.width, 50);
    EXPECT_EQ(image.box.height, 20);
    EXPECT_EQ(image.pixels[size_t(210) * 360 + 200], 0xFFFF0000u);
    renderer.render(3500, 360, 288, 720, 576, image);
    EXPECT_TRUE(image.box.empty());
}

TEST(SubtitleRenderer, AbsurdPlacementsAndSizesStayInsideTheImage) {
    SubtitleRenderer renderer;
    renderer.apply(textTrack({text(0, 1000, "{\\pos(100000000,-100000000)\\fs100000}FAR"),
                              text(0, 1000, "{\\fscx100000\\fscy100000}HUGE"),
                              text(0, 1000, "{\\p1}m 0 0 l 99999999 0 99999999 99999999")}));
    SubtitleRenderer::Image image;
    renderer.render(500, 320, 180, 640, 360, image);
    EXPECT_EQ(image.pixels.size(), size_t(320 * 180));
    EXPECT_GE(image.box.x, 0);
    EXPECT_GE(image.box.y, 0);
    EXPECT_LE(image.box.x + image.box.width, 320);
    EXPECT_LE(image.box.y + image.box.height, 180);
}

}  // namespace
}  // namespace zv
