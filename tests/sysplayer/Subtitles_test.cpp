// Subtitles over the picture on both players. The film (subtitled.mkv) has a grey picture, a
// SubRip track marked default ("ONE" 1-5 s, "TWO" 10-15 s, white) and an ASS track whose style is
// pure green (all along); a SubRip file lies beside it. What the view draws is read back and its
// white and green text pixels counted, after every action that changes what must be seen.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BothPlayers.h"
#include "player/PlayerTestSupport.h"
#include "support/Media.h"
#include "sysplayer/PlaybinSubtitles.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

using test::pumpUntil;

// Guards only: waits end on their event long before.
constexpr int kOpenLimitMs = 20000;
constexpr int kDrawLimitMs = 10000;
// More text pixels than this: a subtitle is drawn (a line of it has thousands).
constexpr int kDrawn = 40;
// A picture reaches the screen this far from the clock at most (one frame at 25 fps, plus
// 40 ms), as in the picture truth tests.
constexpr double kClockTolerance = 0.080;
// "ONE" and "TWO" start here (the film's muxer moved every time 21 ms on, past the sound's
// priming).
constexpr double kFirstEventStart = 1.0;
constexpr double kSecondEventStart = 10.0;

struct TextPixels {
    int white = 0;
    int green = 0;
};

TextPixels countText(const QImage& image) {
    TextPixels n;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
            if (r > 220 && g > 220 && b > 220) ++n.white;
            if (g > 200 && r < 60 && b < 60) ++n.green;
        }
    }
    return n;
}

class BothPlayersSubtitles : public ::testing::TestWithParam<test::PlayerKind> {
  protected:
    void SetUp() override { test::guiApp(); }
    void TearDown() override { test::pumpFor(50); }  // deferred deletions of the views
};

TEST_P(BothPlayersSubtitles, DrawnInTheirTimeDelayedSwitchedHiddenAndOff) {
    const test::PlayerKind& kind = GetParam();
    auto options = std::make_shared<OrvOptions>();
    test::useSanitizerSafeDecoding(*options);
    auto player = kind.make(test::mediaPath("subtitled.mkv"), options);
    auto recorder = std::make_shared<test::PlayerRecorder>();
    player->setDelegate(recorder);
    auto* view = dynamic_cast<MetalPlayView*>(player->view());
    ASSERT_NE(view, nullptr);
    player->setContentMode(ContentMode::scaleAspectFit);
    // The clock as each picture reaches the screen: what the subtitles drawn with it belong to.
    double clockWhenShown = -1;
    QObject::connect(view, &MetalPlayView::pictureOnScreen, view,
                     [&] { clockWhenShown = player->currentPlaybackTime(); });
    view->resize(640, 360);
    view->show();
    player->prepare();
    ASSERT_TRUE(
        pumpUntil([&] { return recorder->prepared > 0 || recorder->finished > 0; }, kOpenLimitMs));
    ASSERT_EQ(recorder->prepared, 1)
        << (recorder->lastError ? recorder->lastError->description() : "not prepared");

    const auto drawn = [&] { return countText(view->grabFramebuffer()); };
    const auto seek = [&](double seconds) {
        bool done = false;
        player->seek(seconds, [&done](bool) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }, kDrawLimitMs)) << "seek to " << seconds;
    };
    const auto enabledLanguage = [&]() -> std::string {
        for (auto& t : player->tracks(MediaType::subtitle))
            if (t->isEnabled()) return t->language().value_or("?");
        return "none";
    };

    // The film's two streams and the file beside it, the SubRip stream chosen as marked.
    const auto tracks = player->tracks(MediaType::subtitle);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(enabledLanguage(), "eng");
    std::shared_ptr<MediaPlayerTrack> subrip, ass;
    for (auto& t : tracks) {
        if (t->language() == "eng") subrip = t;
        if (t->language() == "ger") ass = t;
    }
    ASSERT_TRUE(subrip && ass);

    // Playing from the start, "ONE" is drawn once the clock reaches it, never before; white
    // text, no green.
    const auto firstTextWhilePlaying = [&](double from) {
        double clockAtFirstText = -1;
        EXPECT_TRUE(pumpUntil(
            [&] {
                if (drawn().white <= kDrawn) return false;
                clockAtFirstText = clockWhenShown;
                return true;
            },
            kOpenLimitMs))
            << "not drawn while playing, clock " << player->currentPlaybackTime();
        EXPECT_GE(clockAtFirstText, from - kClockTolerance) << "drawn before its time";
    };
    player->play();
    firstTextWhilePlaying(kFirstEventStart);
    player->pause();
    EXPECT_EQ(drawn().green, 0);
    // Past its end, before "TWO": nothing.
    seek(7.0);
    EXPECT_TRUE(pumpUntil([&] { return drawn().white == 0; }, kDrawLimitMs))
        << "a subtitle stayed after its end";
    // Three seconds late, "ONE" lasts to 8 s: it is there again at 7 s, and gone without delay.
    player->setSubtitleDelay(3.0);
    EXPECT_TRUE(pumpUntil([&] { return drawn().white > kDrawn; }, kDrawLimitMs))
        << "the delay did not move the subtitle";
    player->setSubtitleDelay(0);
    EXPECT_TRUE(pumpUntil([&] { return drawn().white == 0; }, kDrawLimitMs));

    // The other stream: its style's green, and the SubRip track no longer chosen.
    player->select(ass);
    EXPECT_TRUE(pumpUntil([&] { return drawn().green > kDrawn; }, kDrawLimitMs))
        << "the chosen ASS track is not drawn";
    EXPECT_EQ(drawn().white, 0);
    EXPECT_EQ(enabledLanguage(), "ger");
    // Hidden and shown again (v), the track kept.
    player->setSubtitlesVisible(false);
    EXPECT_TRUE(pumpUntil([&] { return drawn().green == 0; }, kDrawLimitMs))
        << "hidden, still drawn";
    EXPECT_EQ(enabledLanguage(), "ger");
    player->setSubtitlesVisible(true);
    EXPECT_TRUE(pumpUntil([&] { return drawn().green > kDrawn; }, kDrawLimitMs));
    // Off: nothing drawn, no track chosen.
    player->deselectSubtitles();
    EXPECT_TRUE(pumpUntil(
        [&] {
            const auto n = drawn();
            return n.green == 0 && n.white == 0;
        },
        kDrawLimitMs))
        << "off, still drawn";
    EXPECT_EQ(enabledLanguage(), "none");

    // Played into "TWO" from before it: drawn once the clock reaches it.
    player->select(subrip);
    seek(9.0);
    player->play();
    firstTextWhilePlaying(kSecondEventStart);
    // The text streams do not hold the end back: the film finishes.
    seek(59.0);
    EXPECT_TRUE(pumpUntil([&] { return recorder->finished > 0; }, kOpenLimitMs)) << "no end";
    EXPECT_FALSE(recorder->lastError);
    player->shutdown();
}

INSTANTIATE_TEST_SUITE_P(Players, BothPlayersSubtitles, ::testing::ValuesIn(test::kBothPlayers),
                         [](const ::testing::TestParamInfo<test::PlayerKind>& param) {
                             return std::string(param.param.name);
                         });

// GStreamer's markup of a SubRip line back in SubRip's own, as our engine's decoder reads it.
TEST(PlaybinSubtitles, MarkupBecomesSubRip) {
    struct Case {
        std::string_view markup;
        std::string_view subrip;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"two\nlines", "two\nlines"},
        {"<i>slanted</i> and <b>bold</b>, <u>under</u> <s>struck</s>",
         "<i>slanted</i> and <b>bold</b>, <u>under</u> <s>struck</s>"},
        // The demuxer escapes a line that is no valid markup: SubRip's own tags come back.
        {"&lt;font color=\"#00ff00\"&gt;green&lt;/font&gt; &amp; more",
         "<font color=\"#00ff00\">green</font> & more"},
        {"&quot;quoted&quot; &apos;it&apos;s&apos; &#233;t&#xE9;",
         "\"quoted\" 'it's' \xC3\xA9t\xC3\xA9"},
        // Colour spans become font colours; spans without one leave only their text, and each
        // end closes what its start opened.
        {"<span foreground=\"#FF0000\">red <span size=\"large\">big</span> still</span> plain",
         "<font color=\"#FF0000\">red big still</font> plain"},
        {"<span weight='bold' fgcolor='blue'>blue</span>", "<font color=\"blue\">blue</font>"},
        {"<big>big</big><tt>mono</tt><sub>low</sub>", "bigmonolow"},
        // Not markup at all: kept as it is.
        {"a < b and c & d", "a < b and c & d"},
        {"&unknown; entity", "&unknown; entity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaybinSubtitles::subripOfMarkup(c.markup), c.subrip) << c.markup;
}

}  // namespace
}  // namespace zv
