#pragma once
// The open and save panels of the application.
//
// The open panel chooses one existing file (no folders); its first filter lists every kind of
// file the viewer opens (films, music and pictures by extension), then each kind alone and all
// files. The save panel proposes a name, keeps the one extension it was given (none: any name),
// and carries the texts "Save your file", "Choose a folder and a name to store your file." and
// "File name:" (in the user's language, like every text of the panels). Both start in the folder
// last chosen in either (a save of a picture: in the picture's own folder), and remember the new
// one.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zv {

class FilePanels {
  public:
    enum class Kind { open, save };

    // The chosen file, or an empty string when the panel was cancelled.
    static QString chooseFile(QWidget* parent);
    // The open panel's filters, first the one of every kind the viewer opens.
    static QStringList openFilters();
    // Modal save panel preset to `name`; the chosen path (always ending in ".extension"), or empty.
    static QString chooseSaveUrl(QWidget* parent, const QString& name, const QString& extension);
    // The same panel without blocking, starting in `folder` when the user may write there (else
    // as chooseSaveUrl does): `done` runs later with the chosen path or empty.
    static void chooseSaveUrlAsync(QWidget* parent, const QString& name, const QString& extension,
                                   const QString& folder, std::function<void(const QString&)> done);

    // Tests stand in for the person at the panel: the chooser gets the panel kind and proposed
    // name and returns the chosen path ("" for cancel). An empty function shows real panels.
    using Chooser = std::function<QString(Kind kind, const QString& proposedName)>;
    static void setChooser(Chooser chooser);
};

}  // namespace zv
