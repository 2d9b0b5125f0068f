#include "app/FilePanels.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "app/ContentKind.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"

namespace zv {

namespace {

FilePanels::Chooser& chooser() {
    static FilePanels::Chooser instance;
    return instance;
}

// The saved file keeps the panel's one type: a name typed with another extension gets it added.
// A panel without a type (a source file without an extension) leaves the name as typed.
QString withExtension(const QString& path, const QString& extension) {
    if (path.isEmpty() || extension.isEmpty()) return path;
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0) return path;
    return path + u'.' + extension;
}

// The panels open where the person last chose a file, when that folder is still there.
void startInLastFolder(QFileDialog& panel) {
    const QString folder = ViewerSettings::shared().lastFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) panel.setDirectory(folder);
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

void FilePanels::setChooser(Chooser c) { chooser() = std::move(c); }

}  // namespace zv
