// What the user is told when a film or song does not play (the file's name and plain words, the
// engine's words in the log), and the movie window's restarts of short films.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <fstream>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
}

#include "AppTestSupport.h"
#include "app/MovieController.h"
#include "app/PlaybackFailure.h"
#include "desktop/DesktopTestSupport.h"
#include "engine/model/BufferProtocol.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "platform/desktop/MprisService.h"
#include "platform/dispatch/Log.h"
#include "player/OrvMEPlayer.h"
#include "support/FailingReads.h"
#include "support/Media.h"
#include "ui/MacVideoPlayerView.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

using Code = OrvPlayerErrorCode;

// The file a case fails on, made in a scratch folder.
enum class File { good, empty, missing, folder };

struct FailureCase {
    const char* name;  // what goes wrong
    File file;
    ErrorPtr error;
    const char* english;  // the text shown, with the file "clip.mp4"
};

class FailureTextTest : public test::AppTest, public ::testing::WithParamInterface<FailureCase> {};

QString makeFile(const test::TempDir& dir, File kind) {
    const QString path = QString::fromStdString(dir.file("clip.mp4"));
    switch (kind) {
        case File::good:
            QFile::copy(QString::fromStdString(test::mediaPath("av_short_1s.mp4")), path);
            break;
        case File::empty:
            std::ofstream(path.toStdString());
            break;
        case File::folder:
            QDir().mkpath(path);
            break;
        case File::missing:
            break;
    }
    return path;
}

TEST_P(FailureTextTest, NamesTheFileAndSaysWhatIsWrong) {
    const FailureCase& c = GetParam();
    test::TempDir dir;
    const QString path = makeFile(dir, c.file);
    EXPECT_EQ(PlaybackFailure::message(path, c.error), QString::fromUtf8(c.english));
    EXPECT_EQ(PlaybackFailure::message(QStringLiteral("file://") + path, c.error),
              QString::fromUtf8(c.english))
        << "a file URL reads the same";
    // Every text is in the German table too, with the file's name in it.
    ASSERT_TRUE(installTranslations("de"));
    const QString german = PlaybackFailure::message(path, c.error);
    installTranslations("en");
    EXPECT_NE(german, QString::fromUtf8(c.english));
    EXPECT_TRUE(german.contains(QStringLiteral("„clip.mp4“"))) << german.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureTextTest,
    ::testing::Values(
        FailureCase{"empty", File::empty, makeError(Code::formatOpenInput, AVERROR_EOF),
                    "“clip.mp4” is empty."},
        FailureCase{"not_media", File::good, makeError(Code::formatOpenInput, AVERROR_INVALIDDATA),
                    "“clip.mp4” is not a film, song or picture this viewer can read."},
        FailureCase{"cut_before_its_index", File::good,
                    makeError(Code::formatOpenInput, AVERROR_EOF),
                    "“clip.mp4” ends early: it may be an unfinished download. Download it again "
                    "to see the rest."},
        FailureCase{"cut_inside_its_data", File::good, makeError(Code::readFrame, AVERROR_EOF),
                    "“clip.mp4” ends early: it may be an unfinished download. Download it again "
                    "to see the rest."},
        FailureCase{"removed", File::missing, makeError(Code::formatOpenInput, AVERROR(ENOENT)),
                    "Reading “clip.mp4” failed: the file was removed."},
        // What the file shows now counts before the engine's code.
        FailureCase{"removed_while_read", File::missing, makeError(Code::readFrame, AVERROR(EIO)),
                    "Reading “clip.mp4” failed: the file was removed."},
        // A playlist or manifest, refused by either player for the files and addresses it names.
        FailureCase{"refers_elsewhere", File::good,
                    makeError(Code::formatOpenInput, AVERROR(EPERM)),
                    "“clip.mp4” is a playlist or streaming list: it names other files or internet "
                    "addresses, which this viewer does not open from a local file."},
        FailureCase{"folder", File::folder, makeError(Code::formatOpenInput, AVERROR(EISDIR)),
                    "“clip.mp4” is a folder, not a film or song."},
        FailureCase{"disk_error", File::good, makeError(Code::readFrame, AVERROR(EIO)),
                    "Reading “clip.mp4” failed: the disk reported an error."},
        FailureCase{"nothing_to_play", File::good,
                    makeError(Code::formatFindStreamInfo, AVERROR_STREAM_NOT_FOUND),
                    "“clip.mp4” holds no picture or sound this viewer can play."},
        FailureCase{"no_decoder", File::good, makeError(Code::codecContextFindDecoder, 0),
                    "“clip.mp4” uses a kind of picture or sound this viewer cannot decode."},
        FailureCase{"decoder_refused", File::good,
                    makeError(Code::codecVideoReceiveFrame, AVERROR_INVALIDDATA),
                    "“clip.mp4” is damaged: it could only be played in part."},
        FailureCase{"no_reason", File::good, nullptr, "“clip.mp4” could not be played."},
        FailureCase{"another_domain", File::good,
                    std::make_shared<const platform::Error>("GStreamer", 3),
                    "“clip.mp4” could not be played."}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
        return std::string(param.param.name);
    });

// A stream of a film that does not play while the rest does: what the user is told of it.
TEST(PlaybackFailure, AStreamThatDoesNotPlayIsNamed) {
    test::appForTests();
    ASSERT_TRUE(installTranslations("en"));
    struct Case {
        MediaType type;
        ErrorPtr error;
        const char* english;
    };
    const Case cases[] = {
        {MediaType::video, makeError(Code::codecContextFindDecoder, 0),
         "“x.mkv”: this kind of video cannot be shown"},
        {MediaType::audio, makeError(Code::codesContextOpen, AVERROR_EXPERIMENTAL),
         "The sound of “x.mkv” is in a form this viewer cannot play."},
        {MediaType::video, makeError(Code::codecVideoReceiveFrame, AVERROR_INVALIDDATA),
         "“x.mkv” is damaged: it could only be played in part."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaybackFailure::trackMessage("/films/x.mkv", c.type, c.error),
                  QString::fromUtf8(c.english));
        ASSERT_TRUE(installTranslations("de"));
        const QString german = PlaybackFailure::trackMessage("/films/x.mkv", c.type, c.error);
        installTranslations("en");
        EXPECT_NE(german, QString::fromUtf8(c.english));
        EXPECT_TRUE(german.contains(QStringLiteral("„x.mkv“"))) << german.toStdString();
    }
}

TEST(PlaybackFailure, TheLogGetsTheEngineWords) {
    const ErrorPtr error = makeError(Code::formatOpenInput, AVERROR_INVALIDDATA);
    EXPECT_EQ(PlaybackFailure::technicalText(error),
              "avformat can't open input (OrvPlayerErrorDomain 2; FFmpegDomain " +
                  std::to_string(AVERROR_INVALIDDATA) +
                  ": Invalid data found when processing input)");
    std::vector<std::string> said;
    auto previous = platform::setLogSink([&](std::string_view category, std::string_view text) {
        said.push_back(std::string(category) + ": " + std::string(text));
    });
    PlaybackFailure::log("/films/clip.mp4", error);
    platform::setLogSink(previous);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "player: /films/clip.mp4: " + PlaybackFailure::technicalText(error));
}

// What the desktop's media controls say of the viewer, as playerctl reads it over the bus.
class DesktopView {
  public:
    // Before the application's first use of the bus: a name of this process's own, as a test
    // beside it on the bus would match a shared one.
    static void nameTheService() {
        platform::MprisService::setRequestedServiceName(
            QStringLiteral("org.mpris.MediaPlayer2.zvfailures%1").arg(getpid()));
    }
    // Null when the desktop cannot be asked here (no bus, no playerctl).
    static const char* missing() {
        if (!platform::DesktopBus::session()) return "no session bus";
        if (QStandardPaths::findExecutable("playerctl").isEmpty()) return "no playerctl";
        return nullptr;
    }
    QString ask(const QString& what) const {
        auto* service = platform::MprisService::shared();
        if (!service || !service->isRegistered()) return {};
        const QString name = service->serviceName().mid(int(strlen("org.mpris.MediaPlayer2.")));
        return test::runClient(QStringLiteral("playerctl"), {"--player=" + name, what}).out;
    }
    std::string status() const { return ask(QStringLiteral("status")).toStdString(); }
    double position() const { return ask(QStringLiteral("position")).toDouble(); }
};

// Real files through the real player: each failure ends in one alert naming the file.
class FailureMessageTest : public test::AppTest {
  protected:
    void SetUp() override {
        DesktopView::nameTheService();
        test::AppTest::SetUp();
        test::useQtMainQueue();
    }
    test::TempDir dir;
    QString write(const char* name, const std::string& bytes) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path);
    }
    // A file of the test media copied alone into a folder: its end starts it again, where in the
    // media folder the next film of the folder would play.
    QString alone(const char* media) {
        const QString path = QString::fromStdString(dir.file(media));
        EXPECT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath(media)), path));
        return path;
    }
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Opens `path` and waits for the one alert it ends in.
    QString alertFor(const QString& path) {
        EXPECT_TRUE(delegate().openContent(path));
        EXPECT_TRUE(test::spinUntil([&] { return !alerts.isEmpty(); }, 60)) << "no alert";
        return alerts.isEmpty() ? QString() : alerts.front();
    }
};

TEST_F(FailureMessageTest, EmptyFile) {
    EXPECT_EQ(alertFor(write("holiday.mp4", "")), "“holiday.mp4” is empty.");
}

TEST_F(FailureMessageTest, TextFileNamedLikeAFilm) {
    EXPECT_EQ(alertFor(write("notes.mp4", "Buy milk.\nCall Anna about the holiday pictures.\n")),
              "“notes.mp4” is not a film, song or picture this viewer can read.");
}

TEST_F(FailureMessageTest, DownloadCutInsideItsData) {
    // The index first (faststart), then half the data: the player plays what is there.
    const std::string whole = bytesOf(test::mediaPath("faststart_h264_aac.mp4"));
    const QString cut = write("clip.mp4", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(alertFor(cut),
              "“clip.mp4” ends early: it may be an unfinished download. Download it again to see "
              "the rest.");
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    // The cut comes 1.5 s in; the player's clock stands where the last picture and sound ended.
    const auto& player = movie->playerView()->playerLayer().player();
    ASSERT_NE(player, nullptr);
    EXPECT_GT(player->currentPlaybackTime(), 1.0) << "played as far as it goes";
    EXPECT_FALSE(movie->replaying()) << "a cut file is not started again";
    // Back to the start and played to the cut again: told again.
    auto& layer = movie->playerView()->playerLayer();
    layer.seek(0, true);
    ASSERT_TRUE(test::spinUntil([&] { return alerts.size() == 2; }, 60)) << "the second pass";
    EXPECT_EQ(alerts[1], alerts[0]);
    EXPECT_EQ(layer.state(), OrvPlayerState::error);
}

// A 10 s film of which the download stopped near 5.8 s: it plays that far and says it ends
// early, once; the desktop sees it paused where it stopped, not stopped at 0. Play starts it
// again from the start, and the desktop sees it play from there.
TEST_F(FailureMessageTest, FilmCutShortIsToldOnceAndTheDesktopSeesWhereItStands) {
    DesktopView desktop;
    if (const char* missing = DesktopView::missing()) GTEST_SKIP() << missing;
    const QString film = QString::fromStdString(test::mediaPath("truncated_f.mp4"));
    const QString endsEarly = QStringLiteral(
        "“truncated_f.mp4” ends early: it may be an unfinished download. Download it again to see "
        "the rest.");
    ASSERT_EQ(alertFor(film), endsEarly);
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    auto& layer = movie->playerView()->playerLayer();
    ASSERT_NE(layer.player(), nullptr);
    const double stands = layer.player()->currentPlaybackTime();
    EXPECT_GT(stands, 5.0) << "played as far as the file goes";
    EXPECT_LT(stands, 6.0);
    EXPECT_EQ(layer.state(), OrvPlayerState::error);
    EXPECT_EQ(desktop.status(), "Paused");
    EXPECT_NEAR(desktop.position(), stands, 0.05);
    EXPECT_FALSE(movie->replaying()) << "a cut file is not started again by itself";
    // The picture the film stopped at.
    auto picture = [&] {
        std::vector<uint8_t> rgb;
        if (layer.player())
            layer.player()->currentFrameImage([&](std::optional<StillImage> image) {
                if (image) rgb = std::move(image->rgb);
            });
        return rgb;
    };
    const std::vector<uint8_t> frozen = picture();
    ASSERT_FALSE(frozen.empty());

    // Play: the film plays again from its start, the picture moving and the desktop following.
    desktop.ask(QStringLiteral("play"));
    ASSERT_TRUE(test::spinUntil([&] { return isPlayingState(layer.state()); }, 30));
    ASSERT_TRUE(test::spinUntil(
        [&] { return layer.player() && layer.player()->currentPlaybackTime() > 1.0; }, 30))
        << "the clock runs again";
    EXPECT_TRUE(test::spinUntil(
        [&] {
            const auto now = picture();
            return !now.empty() && now != frozen;
        },
        30))
        << "the picture moves again";
    EXPECT_EQ(desktop.status(), "Playing");
    // From the start, not on from the cut: between the player's clock before and after the ask
    // (the desktop's position runs on from the last tick, up to a tick's rounding).
    const double before = layer.player()->currentPlaybackTime();
    const double position = desktop.position();
    const double after = layer.player()->currentPlaybackTime();
    EXPECT_GE(position, before - 0.1);
    EXPECT_LE(position, after + 0.1);
    EXPECT_EQ(alerts.size(), 1) << "told once for the first pass";
    // The second pass to the cut is told too, and ends paused there again.
    ASSERT_TRUE(test::spinUntil([&] { return alerts.size() == 2; }, 60)) << "the second pass";
    EXPECT_EQ(alerts[1], endsEarly);
    EXPECT_EQ(desktop.status(), "Paused");
    EXPECT_NEAR(desktop.position(), layer.player()->currentPlaybackTime(), 0.05);
    EXPECT_EQ(alerts.size(), 2);
}

TEST_F(FailureMessageTest, DownloadCutBeforeItsIndex) {
    // Without faststart the index comes last: the file is recognised, but ends before it.
    const std::string whole = bytesOf(test::mediaPath("av_h264_aac.mp4"));
    const QString cut = write("clip.mp4", whole.substr(0, whole.rfind("moov") - 4));
    EXPECT_EQ(alertFor(cut),
              "“clip.mp4” ends early: it may be an unfinished download. Download it again to see "
              "the rest.");
}

TEST_F(FailureMessageTest, DiskFailsWhileTheFilmPlays) {
    // The disk cannot read the second half: the first plays, then the failure is told as such
    // (not as a download cut short), and the film is not started again.
    const std::string whole = bytesOf(test::mediaPath("faststart_h264_aac.mp4"));
    const QString film = write("clip.mp4", whole);
    test::FailingReads failing(film.toStdString(), off_t(whole.size() / 2));
    EXPECT_EQ(alertFor(film), "Reading “clip.mp4” failed: the disk reported an error.");
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    auto& layer = movie->playerView()->playerLayer();
    EXPECT_EQ(layer.state(), OrvPlayerState::error);
    EXPECT_FALSE(movie->replaying());
    // Play opens it again, rather than showing playing over the failed source; the disk fails
    // again, and that is told again.
    layer.play();
    EXPECT_EQ(layer.state(), OrvPlayerState::buffering);
    ASSERT_TRUE(test::spinUntil([&] { return alerts.size() == 2; }, 60)) << "the retry";
    EXPECT_EQ(alerts[1], alerts[0]);
    EXPECT_EQ(layer.state(), OrvPlayerState::error);
}

TEST_F(FailureMessageTest, APictureNoDecoderReadsIsSaidNotToShowWhileTheSoundPlays) {
    const QString film = alone("undecodable_video_aac.mkv");
    EXPECT_EQ(alertFor(film), "“undecodable_video_aac.mkv”: this kind of video cannot be shown");
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    const auto& layer = movie->playerView()->playerLayer();
    // The sound plays to the end, and the film starts again without being said again.
    EXPECT_TRUE(test::spinUntil([&] { return movie->replaying(); }, 30)) << "played to its end";
    EXPECT_NE(layer.state(), OrvPlayerState::error);
    ASSERT_TRUE(test::spinUntil(
        [&] { return layer.player() && layer.player()->currentPlaybackTime() > 0.5; }, 30))
        << "the sound plays again";
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(FailureMessageTest, AFilmOfWhichNothingDecodesFails) {
    // Its only stream is a picture no decoder here reads: a failure, not an end and a restart.
    const QString film = QString::fromStdString(test::mediaPath("undecodable_video_only.mkv"));
    EXPECT_EQ(alertFor(film),
              "“undecodable_video_only.mkv” uses a kind of picture or sound this viewer cannot "
              "decode.");
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->playerView()->playerLayer().state(), OrvPlayerState::error);
    EXPECT_FALSE(movie->replaying());
    EXPECT_FALSE(movie->isRestartPending());
}

TEST_F(FailureMessageTest, FileRemovedBeforeTheRestart) {
    const QString film = write("film.mp4", bytesOf(test::mediaPath("av_short_1s.mp4")));
    ASSERT_TRUE(delegate().openContent(film));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    // Removed once it is open: the first pass plays, the restart finds it gone.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto& player = movie->playerView()->playerLayer().player();
        return player && player->isPreparedToPlay();
    }));
    ASSERT_TRUE(QFile::remove(film));
    ASSERT_TRUE(test::spinUntil([&] { return !alerts.isEmpty(); }, 60));
    EXPECT_EQ(alerts.front(), "Reading “film.mp4” failed: the file was removed.");
    EXPECT_TRUE(movie->replaying()) << "told when it was opened again after its end";
}

// A film shorter than the shortest pass waits for the rest of it before it starts again.
TEST_F(FailureMessageTest, AShortFilmStartsAgainOnlyAfterTheShortestPass) {
    ASSERT_TRUE(delegate().openContent(alone("one_picture.mp4")));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    movie->restartAfterEnd();  // as the end of a pass that has only just begun
    EXPECT_FALSE(movie->replaying()) << "not at once";
    EXPECT_TRUE(movie->isRestartPending());
    EXPECT_TRUE(test::spinUntil([&] { return movie->replaying(); }, 20)) << "but once it is out";
    // A load meanwhile (the user chose another file) takes the waiting restart back.
    movie->restartAfterEnd();
    movie->setUrl(QString::fromStdString(test::mediaPath("av_short_1s.mp4")));
    movie->load();
    EXPECT_FALSE(movie->isRestartPending());
    EXPECT_TRUE(alerts.isEmpty());
}

// Every pass of a one-picture film shows the same picture: once it is on screen it is not drawn
// again; the controls that come and go over it at each end and start are laid over the picture
// kept.
TEST_F(FailureMessageTest, AOnePictureFilmIsNotDrawnAgainOnEachPass) {
    ASSERT_TRUE(delegate().openContent(alone("one_picture.mp4")));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    auto view = [&]() -> MetalPlayView* {
        auto* player =
            dynamic_cast<OrvMEPlayer*>(movie->playerView()->playerLayer().player().get());
        return player ? player->videoOutput() : nullptr;
    };
    // The first pass draws the picture, and keeps it when the controls of its end come over it.
    ASSERT_TRUE(test::spinUntil([&] { return view() && view()->framesShown() >= 2; }, 60));
    const int64_t drawn = view()->picturesDrawn();
    EXPECT_GT(drawn, 0) << "never drawn";
    ASSERT_TRUE(test::spinUntil([&] { return view()->framesShown() >= 4; }, 60));
    EXPECT_EQ(view()->picturesDrawn(), drawn) << "drawn again by the later passes";
    EXPECT_TRUE(alerts.isEmpty());
}

}  // namespace
}  // namespace zv
