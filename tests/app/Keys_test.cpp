// The user's input.conf in the application: read at start, applied to every window kind, the
// lines no window kind understands told once in a note that does not block; and the shortcuts
// overlay in the user's language.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "app/PictureController.h"
#include "ui/InputConf.h"
#include "ui/ShortcutsOverlay.h"
#include "ui/WindowCommands.h"

namespace zv {
namespace {

class KeysTest : public test::AppTest {
  protected:
    void SetUp() override {
        test::appForTests();
        // Written before the application starts, as a user's file is there before the viewer.
        const QString path = InputConf::userPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            "# zoom with the arrows\n"
            "RIGHT zoom-in\n"
            "bogus line here\n"
            "1 {movie} seek 0 absolute\n"
            "LEFT {picture} seek 3\n"
            "Ctrl+q quit\n");
        file.close();
        AppTest::SetUp();
    }
    void TearDown() override {
        AppTest::TearDown();
        QFile::remove(InputConf::userPath());
    }
    PictureController* openPicture() {
        const QString path = folder.filePath("x_p.png");
        if (!test::writePicture(path, 3000, 2000)) return nullptr;
        delegate().openPictureWindow(path);
        AppWindow* window = delegate().window();
        return window ? qobject_cast<PictureController*>(window->contentViewController()) : nullptr;
    }
    QTemporaryDir folder;
};

TEST_F(KeysTest, TheUsersLinesApplyAndThoseNotUnderstoodAreToldOnceByLine) {
    PictureController* c = openPicture();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
    const QString note = alerts[0];
    EXPECT_TRUE(note.contains(InputConf::userPath())) << note.toStdString();
    EXPECT_TRUE(note.contains("line 3: bogus line here")) << note.toStdString();
    EXPECT_TRUE(note.contains("line 5: LEFT {picture} seek 3")) << "the picture window has no seek";
    EXPECT_FALSE(note.contains("line 2")) << note.toStdString();
    EXPECT_FALSE(note.contains("line 4")) << "a line for the movie window is understood";

    // RIGHT zooms now (it stepped to the next picture before); 1 (bound for the movie window
    // only) still shows the picture at 100 %.
    const double fitted = c->scale();
    ASSERT_LT(fitted, 1.0);
    QTest::keyClick(c, Qt::Key_Right);
    EXPECT_NEAR(c->scale(), fitted * 1.1, 1e-6);
    QTest::keyClick(c, Qt::Key_1);
    EXPECT_DOUBLE_EQ(c->scale(), 1.0);

    // Another window: nothing is told again.
    delegate().openPictureWindow(folder.filePath("x_p.png"));
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(KeysTest, TheOverlayListsTheKeysInTheUsersLanguage) {
    PictureController* c = openPicture();
    ASSERT_NE(c, nullptr);
    const auto overlayText = [&] {
        c->commands().run(QString::fromLatin1(kShortcutsCommand));
        ShortcutsOverlay* overlay = ShortcutsOverlay::shownOver(*c);
        const QString text = overlay ? overlay->text() : QString();
        c->commands().run(QString::fromLatin1(kShortcutsCommand));
        EXPECT_EQ(ShortcutsOverlay::shownOver(*c), nullptr);
        return text;
    };
    const QString english = overlayText();
    for (const char* row :
         {"Keys\n", "+, =, RIGHT\tZoom in", "0\tFit to the window", "PGDWN, n\tNext file",
          "LEFT, PGUP, p\tPrevious file", "Ctrl+q\tQuit", "?, F1\tThese keys"})
        EXPECT_TRUE(english.contains(QString::fromUtf8(row))) << row << "\n"
                                                              << english.toStdString();
    ASSERT_TRUE(installTranslations("de"));
    const QString german = overlayText();
    installTranslations("en");
    for (const char* row : {"Tasten\n", "+, =, RIGHT\tVergrößern", "0\tIn das Fenster einpassen",
                            "Ctrl+q\tBeenden", "?, F1\tDiese Tasten"})
        EXPECT_TRUE(german.contains(QString::fromUtf8(row))) << row << "\n" << german.toStdString();
}

}  // namespace
}  // namespace zv
