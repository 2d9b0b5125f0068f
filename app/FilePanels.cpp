#include "app/FilePanels.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include "app/ContentKind.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"

namespace zv {

namespace {

// One instance, made on first use and empty until set; the returned reference lets the setter
// replace it in place.
FilePanels::Chooser& chooser() {
    static FilePanels::Chooser instance;
    return instance;
}

// The saved file keeps the panel's one type: a name typed with another extension gets it added.
// A panel without a type (a source file without an extension) leaves the name as typed.
QString withExtension(const QString& path, const QString& extension) {
    // An empty path means cancel and must stay empty: with ".png" added it would pass for a
    // choice.
    if (path.isEmpty() || extension.isEmpty()) return path;
    // Only the part after the last dot counts: for "png", "a.PNG" stays as it is and "a.jpg"
    // becomes "a.jpg.png".
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0) return path;
    return path + u'.' + extension;
}

// The panels open where the person last chose a file, when that folder is still there.
void startInLastFolder(QFileDialog& panel) {
    const QString folder = ViewerSettings::shared().lastFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) panel.setDirectory(folder);
}

// The panels' size where the screen has room (a 1280 × 800 screen and up): the list's columns
// (name, size, type, date) all whole beside the folders at the left, the name with room for
// about 40 letters.
constexpr QSize kPanelSize(1000, 600);
// Of the screen's room, the most a panel takes.
constexpr double kPanelScreenShare = 0.9;

// The detailed list's size, type and date as wide as their texts, the name taking the rest.
// Qt's panel puts back the columns it remembers as it opens, so they are set again then.
void fitColumns(QFileDialog& panel) {
    auto* list = panel.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

class ColumnsOnShow : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* panel = qobject_cast<QFileDialog*>(watched))
                QTimer::singleShot(0, panel, [panel] { fitColumns(*panel); });
        return QObject::eventFilter(watched, event);
    }
};

// The detailed list, fitted to its columns, in a panel large enough for all of them.
void fitToColumns(QFileDialog& panel) {
    panel.setViewMode(QFileDialog::Detail);
    fitColumns(panel);
    panel.installEventFilter(new ColumnsOnShow(&panel));
    QSize size = kPanelSize;
    const QScreen* screen = panel.parentWidget() ? panel.parentWidget()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) size = size.boundedTo(screen->availableSize() * kPanelScreenShare);
    panel.resize(size.expandedTo(panel.minimumSizeHint()));
}

QFileDialog* makeSavePanel(QWidget* parent, const QString& name, const QString& extension,
                           const QString& folder) {
    auto* panel = new QFileDialog(parent, localized("Panel.saveTitle"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    if (extension.isEmpty()) {
        panel->setNameFilter(localized("Panel.allFiles") + QStringLiteral(" (*)"));
    } else {
        panel->setNameFilter(extension.toUpper() + QStringLiteral(" (*.") + extension + u')');
        panel->setDefaultSuffix(extension);
    }
    // Beside the file it saves a copy of, where the user may write there.
    const QFileInfo start(folder);
    if (!folder.isEmpty() && start.isDir() && start.isWritable())
        panel->setDirectory(start.absoluteFilePath());
    else
        startInLastFolder(*panel);
    panel->setLabelText(QFileDialog::FileName, localized("Panel.fileName"));
    panel->selectFile(name);
    // Our own panel, so the message has a place below the file list.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
        auto* message = new QLabel(localized("Panel.saveMessage"));
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    fitToColumns(*panel);
    return panel;
}

}  // namespace

QStringList FilePanels::openFilters() {
    auto patterns = [](std::initializer_list<ContentKind> kinds) {
        QStringList list;
        for (ContentKind kind : kinds)
            for (const QString& extension : knownExtensions(kind)) list << "*." + extension;
        return list.join(u' ');
    };
    return {localized("Panel.allKinds")
                .arg(patterns({ContentKind::film, ContentKind::music, ContentKind::picture})),
            localized("Panel.films").arg(patterns({ContentKind::film})),
            localized("Panel.music").arg(patterns({ContentKind::music})),
            localized("Panel.pictures").arg(patterns({ContentKind::picture})),
            localized("Panel.allFiles") + QStringLiteral(" (*)")};
}

QString FilePanels::chooseFile(QWidget* parent) {
    if (const auto& choose = chooser()) return choose(Kind::open, {});
    QFileDialog panel(parent, localized("Panel.open"));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setOption(QFileDialog::ShowDirsOnly, false);
    panel.setOption(QFileDialog::ReadOnly, true);  // no folder creation
    panel.setNameFilters(openFilters());
    startInLastFolder(panel);
    // Qt's own panel (the desktop's, where one is set up, sizes itself).
    fitToColumns(panel);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return {};
    const QString chosen = panel.selectedFiles().front();
    ViewerSettings::shared().setLastFolder(QFileInfo(chosen).absolutePath());
    return chosen;
}

QString FilePanels::chooseSaveUrl(QWidget* parent, const QString& name, const QString& extension) {
    if (const auto& choose = chooser()) return withExtension(choose(Kind::save, name), extension);
    QFileDialog* panel = makeSavePanel(parent, name, extension, QString());
    QString chosen;
    if (panel->exec() == QDialog::Accepted && !panel->selectedFiles().isEmpty())
        chosen = withExtension(panel->selectedFiles().front(), extension);
    delete panel;
    if (!chosen.isEmpty()) ViewerSettings::shared().setLastFolder(QFileInfo(chosen).absolutePath());
    return chosen;
}

void FilePanels::chooseSaveUrlAsync(QWidget* parent, const QString& name, const QString& extension,
                                    const QString& folder,
                                    std::function<void(const QString&)> done) {
    if (const auto& choose = chooser()) {
        QString chosen = withExtension(choose(Kind::save, name), extension);
        QTimer::singleShot(0, [done = std::move(done), chosen] { done(chosen); });
        return;
    }
    QFileDialog* panel = makeSavePanel(parent, name, extension, folder);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    QObject::connect(panel, &QFileDialog::finished, [panel, extension, done](int result) {
        QString chosen;
        if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty())
            chosen = withExtension(panel->selectedFiles().front(), extension);
        if (!chosen.isEmpty())
            ViewerSettings::shared().setLastFolder(QFileInfo(chosen).absolutePath());
        done(chosen);
    });
    panel->open();
}

// Takes effect from the next choose call; a panel already open finishes as a real one.
void FilePanels::setChooser(Chooser c) { chooser() = std::move(c); }

}  // namespace zv
