/*
 * Builds the picture window's command entries and its default key text, each once on first use,
 * and hands out references to them. The PictureController constructor adds the entries to its own
 * table first, then binds the keys, which refer to commands by name. A handler receives the
 * controller as an argument and captures nothing, so one shared list serves any number of
 * controllers.
 */
#include "app/PictureCommands.h"

#include "app/AppDelegate.h"
#include "app/PictureController.h"
#include "app/PictureSave.h"
#include "ui/WindowCommands.h"

namespace zv {

namespace {

using Entries = std::vector<CommandTable::Entry<PictureController>>;

// Handlers ignore their argument list; direction is fixed per entry. For example,
// rotate-anticlockwise passes -1, which rotate() wraps into 0 to 3, so an unturned picture goes to
// 3 quarter turns.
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
             // A command has no pointer position, so the view's centre is the anchor: (400.5, 300)
             // in an 801 by 600 view. Dividing by 2.0 keeps the half pixel.
             c.actualSize(QPointF(c.width() / 2.0, c.height() / 2.0));
         }},
        {{"open-file", "", describeAs("Command.open"), false},
         [](C& c, const QStringList&) { AppDelegate::shared().browseFromPictureWindow(&c); }},
        {{"save-picture", "", describeAs("Command.savePicture"), false},
         [](C& c, const QStringList&) { PictureSave::start(&c); }},
        {{"trash-file", "", describeAs("Command.trashFile"), false},
         [](C& c, const QStringList&) { c.moveToTrash(); }},
        {{"delete-file", "", describeAs("Command.deleteFile"), false},
         [](C& c, const QStringList&) { c.deleteForGood(); }},
        {{"undo-trash", "", describeAs("Command.undoTrash"), false},
         [](C& c, const QStringList&) { c.undoTrash(); }},
        {{"rotate-clockwise", "", describeAs("Command.rotateClockwise"), false},
         [](C& c, const QStringList&) { c.rotate(1); }},
        {{"rotate-anticlockwise", "", describeAs("Command.rotateAnticlockwise"), false},
         [](C& c, const QStringList&) { c.rotate(-1); }},
        {{"copy-picture", "", describeAs("Command.copyPicture"), false},
         [](C& c, const QStringList&) { c.copyPicture(); }},
        {{"copy-file", "", describeAs("Command.copyFile"), false},
         [](C& c, const QStringList&) { c.copyFile(); }},
        {{"slideshow", "", describeAs("Command.slideshow"), false},
         [](C& c, const QStringList&) { c.toggleSlideshow(); }},
        {{"slideshow-longer", "", describeAs("Command.slideshowLonger")},
         [](C& c, const QStringList&) { c.changeSlideshowInterval(1); }},
        {{"slideshow-shorter", "", describeAs("Command.slideshowShorter")},
         [](C& c, const QStringList&) { c.changeSlideshowInterval(-1); }},
        {{"thumbnail-strip", "", describeAs("Command.thumbnailStrip"), false},
         [](C& c, const QStringList&) { c.toggleStrip(); }},
    };
}

}  // namespace

const std::vector<CommandTable::Entry<PictureController>>& pictureCommands() {
    static const Entries entries = [] {
        Entries all = ownCommands();
        // The default keys also bind playlist-next and playlist-prev, which ownCommands() does not
        // define.
        for (auto& entry : windowCommands<PictureController>()) all.push_back(entry);
        return all;
    }();
    return entries;
}

const QString& pictureDefaultKeys() {
    // One key and its command per line. Case matters: r and R turn opposite ways, and Ctrl+c and
    // Ctrl+C copy different things. The line break before the closing delimiter keeps the first
    // line of kWindowKeys from running into the thumbnail-strip line.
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
DEL trash-file
Shift+DEL delete-file
Ctrl+z undo-trash
r rotate-clockwise
R rotate-anticlockwise
Ctrl+c copy-picture
Ctrl+C copy-file
F5 slideshow
[ slideshow-longer
] slideshow-shorter
t thumbnail-strip
)") + QString::fromLatin1(kWindowKeys);
    return keys;
}

}  // namespace zv
