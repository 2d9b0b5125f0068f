// What the application gives the player views and the engine: texts from the translation tables
// and player errors told once.
#include "AppTestSupport.h"
#include "app/AppPlayerHost.h"
#include "app/MovieController.h"
#include "app/PlaybackFailure.h"
#include "app/PlayerChoice.h"
#include "engine/model/LocalizedStrings.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "player/OrvPlayerManager.h"
#include "support/Media.h"
#include "ui/MacVideoPlayerView.h"

namespace zv {
namespace {

// Installs translation tables and compares fixed German and English texts, then sends a made error
// through the shared PlayerHost to a movie window opened on a real file. The HostTest cases act
// through the delegate and read what the user would have been told from the fixture's alerts list.
// The installed language stays in force after the call, so every lookup depends on the last
// installTranslations before it.
TEST(Translations, KeysComeFromTheLocalesTableAndReachTheEngine) {
    test::appForTests();
    ASSERT_TRUE(installTranslations("de"));
    EXPECT_EQ(localized("Save.fail"), "Die Datei konnte nicht gespeichert werden.");
    // The engine looks texts up through its own class, so this fails if installing reaches only
    // the application's side.
    EXPECT_EQ(LocalizedStrings::localized("built-in subtitles"), "Eingebettete Untertitel");
    // A language without a table of its own falls back to English.
    ASSERT_TRUE(installTranslations("fr"));
    EXPECT_EQ(localized("Save.fail"), "The file could not be saved.");
    // A key without an entry comes back as itself, so a gap shows up as a readable key and not as
    // an empty text.
    EXPECT_EQ(localized("no.such.key"), "no.such.key");
    ASSERT_TRUE(installTranslations("en"));
    EXPECT_EQ(AppPlayerHost().localizedString("file.save"), localized("file.save").toStdString());
}

class HostTest : public test::AppTest {};

TEST_F(HostTest, PlayerErrorIsToldOncePerLoadAndTheWindowStays) {
    ASSERT_TRUE(delegate().openContent(QString::fromStdString(test::mediaPath("av_short_1s.mp4"))));
    AppWindow* window = delegate().window();
    auto* movie = qobject_cast<MovieController*>(window->contentViewController());
    ASSERT_NE(movie, nullptr);
    auto& host = PlayerHost::shared();
    const ErrorPtr error = makeError(OrvPlayerErrorCode::formatOpenInput);
    host.reportPlayerError(*movie->playerView(), error);
    host.reportPlayerError(*movie->playerView(), error);
    // Two reports of the same error give one alert. ASSERT, because front() on an empty list is
    // undefined.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front(), PlaybackFailure::message(movie->saveUrl(), error));
    EXPECT_EQ(delegate().window(), window);
    EXPECT_EQ(window->contentViewController(), movie);
    EXPECT_TRUE(window->isVisible());
    // The next file may fail again and is told again.
    movie->setUrl(QString::fromStdString(test::mediaPath("av_short_1s.mp4")));
    movie->load();
    // Path and error are both the same as before, so it is setting and loading the file again that
    // lets the message through: alerts go from 1 to 2.
    host.reportPlayerError(*movie->playerView(), error);
    EXPECT_EQ(alerts.size(), 2);
}

TEST_F(HostTest, MovieWindowKeepsThePlayerChoice) {
    // An unknown choice is refused and changes nothing: "engine" is still the choice afterwards.
    EXPECT_FALSE(setPlayerChoice("nonsense"));
    EXPECT_EQ(playerChoice(), "engine");
    MovieController::setEngineDefaults();
    EXPECT_EQ(OrvPlayerManager::firstPlayerType().name, OrvPlayerManager::kOrvMEPlayer);
}

}  // namespace
}  // namespace zv
