// --help of the built viewer in the language of the user's locale.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(HelpClient, HelpSpeaksTheLocalesLanguage) {
    struct Case {
        const char* locale;
        // Fragments to be found anywhere in the output, in no set order, so column widths and line
        // breaks between them do not matter.
        std::vector<const char*> lines;
    };
    for (const Case& c : {
             Case{"C.UTF-8",
                  {"Usage: ", "[options] [files...]", "Plays films and music, shows pictures.",
                   "--sub-file <PATH>", "Arguments:", "files "}},
             Case{"de_DE.UTF-8",
                  {"Aufruf: ", "[Optionen] [Dateien…]", "Spielt Filme und Musik ab, zeigt Bilder.",
                   "--sub-file <PFAD>", "Argumente:", "Dateien "}},
         }) {
        QProcess viewer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", c.locale);
        // LC_ALL outranks LANG and the other LC_ variables, so one inherited from the tester's
        // environment cannot decide the language.
        env.insert("LC_ALL", c.locale);
        env.insert("LANGUAGE", "");
        // Qt's offscreen platform needs no display, so the case also runs without an X server.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(ZV_VIEWER_PATH), {QStringLiteral("--help")});
        // A timeout ends the whole test, later locales included, as the exit code means nothing
        // before the process has finished.
        ASSERT_TRUE(viewer.waitForFinished(30000)) << c.locale;
        EXPECT_EQ(viewer.exitCode(), 0);
        // Decoded as UTF-8, as the expected fragments are below, so that the "…" in "[Dateien…]"
        // compares as one character.
        const QString help = QString::fromUtf8(viewer.readAllStandardOutput());
        for (const char* line : c.lines)
            EXPECT_TRUE(help.contains(QString::fromUtf8(line))) << c.locale << ": " << line << "\n"
                                                                << help.toStdString();
    }
}

}  // namespace
