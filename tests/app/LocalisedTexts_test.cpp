// The statistics panel speaks the user's language like every other text, and the open and save
// panels are large enough to show their list's columns whole.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "AppTestSupport.h"
#include "app/PlaybackStatistics.h"
#include "app/ViewerSettings.h"

namespace zv {
namespace {

TEST(LocalisedTexts, TheStatisticsPanelSpeaksTheUsersLanguage) {
    test::appForTests();
    PlaybackStatistics::Figures f;
    f.firstPictureMs = 412;
    f.presented = 1234;
    f.dropped = 2;
    f.late = 1;
    f.avMeanMs = 1.5;
    f.avP95Ms = 4.25;
    f.avMaxMs = 9;
    f.decoder = "software";
    f.cpuSeconds = 3.5;
    f.peakRssMb = 180.5;
    struct Case {
        const char* language;
        std::vector<const char*> lines;
    };
    for (const Case& c : {
             Case{"en",
                  {"first picture  412 ms", "presented      1,234", "dropped        2",
                   "A/V offset     mean 1.5  p95 4.3  max 9.0 ms", "decoder        software",
                   "CPU            3.50 s", "peak RSS       180.5 MB"}},
             Case{"de",
                  {"erstes Bild        412 ms", "gezeigt            1.234", "ausgelassen        2",
                   "Bild/Ton-Versatz   Mittel 1,5  p95 4,3  max. 9,0 ms",
                   "Decoder            Software", "CPU                3,50 s",
                   "Speicher (Spitze)  180,5 MB"}},
         }) {
        ASSERT_TRUE(installTranslations(QString::fromLatin1(c.language)));
        // The figures are written as the user's locale writes numbers.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        const QStringList shown = PlaybackStatistics::panelText(f).split(u'\n');
        for (const char* line : c.lines)
            EXPECT_TRUE(shown.contains(QString::fromUtf8(line)))
                << c.language << ": " << line << "\n"
                << shown.join(u'\n').toStdString();
    }
    QLocale::setDefault(QLocale::c());
    installTranslations(QStringLiteral("en"));
}

// The panel Qt draws itself (no desktop panel under the tests), looked at while it is up.
TEST(LocalisedTexts, ThePanelsShowTheirColumnsWhole) {
    test::appForTests();
    QTemporaryDir folder;
    for (const char* name : {"a_rather_long_film_name_f.mp4", "song_m.mp3", "holiday_p.png"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }
    ViewerSettings::shared().setLastFolder(folder.path());
    FilePanels::setChooser({});
    for (const bool save : {false, true}) {
        bool looked = false;
        QString why;
        // Looks once the list shows the folder's files, then closes the panel.
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return;
            auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (!list || !list->isVisible() || !list->model()) return;
            const QModelIndex root = list->rootIndex();
            // The save panel lists its one type (the film), the open panel every file.
            if (list->model()->rowCount(root) < (save ? 1 : 3)) return;
            look.stop();
            looked = true;
            QHeaderView* header = list->header();
            int right = 0;
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column)) continue;
                // The title, and every row's text (size, type, date) in full; the name column
                // takes what is left, with room for at least 25 letters.
                int wanted = header->sectionSizeHint(column);
                if (column == 0) {
                    wanted = std::max(wanted, 25 * list->fontMetrics().averageCharWidth());
                } else {
                    for (int row = 0; row < list->model()->rowCount(root); ++row)
                        wanted = std::max(
                            wanted, list->fontMetrics().horizontalAdvance(
                                        list->model()->index(row, column, root).data().toString()));
                }
                if (header->sectionSize(column) < wanted)
                    why += QStringLiteral("column %1: %2 of %3 px; ")
                               .arg(column)
                               .arg(header->sectionSize(column))
                               .arg(wanted);
                right = std::max(
                    right, header->sectionViewportPosition(column) + header->sectionSize(column));
            }
            if (right > list->viewport()->width())
                why += QStringLiteral("columns end at %1 of %2 px; ")
                           .arg(right)
                           .arg(list->viewport()->width());
            panel->reject();
        });
        look.start();
        if (save)
            FilePanels::chooseSaveUrl(nullptr, QStringLiteral("copy.mp4"), QStringLiteral("mp4"));
        else
            FilePanels::chooseFile(nullptr);
        EXPECT_TRUE(looked) << (save ? "save" : "open");
        EXPECT_TRUE(why.isEmpty()) << (save ? "save: " : "open: ") << why.toStdString();
    }
}

}  // namespace
}  // namespace zv
