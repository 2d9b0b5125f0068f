#include "app/PictureCommands.h"

#include "app/AppDelegate.h"
#include "app/PictureController.h"
#include "app/PictureSave.h"
#include "ui/WindowCommands.h"

namespace zv {

namespace {

using Entries = std::vector<CommandTable::Entry<PictureController>>;

Entries ownCommands() {
    using C = PictureController;
    return {
        {{"zoom-in", "", describeAs("Command.zoomIn")},
         [](C& c, const QStringList&) { c.zoomIn(); }},
        {{"zoom-out", "", describeAs("Command.zoomOut")},
         [](C& c, const QStringList&) { c.zoomOut(); }},
        {{"zoom-fit", "", describeAs("Command.zoomFit"), false},
         [](C& c, const QStringList&) { c.fit(); }},
        {{"zoom-actual-size", "", describeAs("Command.zoomActualSize"), false},
         [](C& c, const QStringList&) {
             c.actualSize(QPointF(c.width() / 2.0, c.height() / 2.0));
         }},
        {{"open-file", "", describeAs("Command.open"), false},
         [](C& c, const QStringList&) { AppDelegate::shared().browseFromPictureWindow(&c); }},
        {{"save-picture", "", describeAs("Command.savePicture"), false},
         [](C& c, const QStringList&) { PictureSave::start(&c); }},
    };
}

}  // namespace

const std::vector<CommandTable::Entry<PictureController>>& pictureCommands() {
    static const Entries entries = [] {
        Entries all = ownCommands();
        for (auto& entry : windowCommands<PictureController>()) all.push_back(entry);
        return all;
    }();
    return entries;
}

const QString& pictureDefaultKeys() {
    static const QString keys = QStringLiteral(R"(
+ zoom-in
= zoom-in
- zoom-out
0 zoom-fit
1 zoom-actual-size
RIGHT playlist-next
PGDWN playlist-next
LEFT playlist-prev
PGUP playlist-prev
n playlist-next
p playlist-prev
)") + QString::fromLatin1(kWindowKeys);
    return keys;
}

}  // namespace zv
