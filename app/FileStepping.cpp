#include "app/FileStepping.h"

#include <QPointer>

#include "app/ContentKind.h"
#include "app/PictureController.h"
#include "platform/desktop/MprisService.h"
#include "platform/desktop/RemoteCommandCenter.h"

namespace zv {

using platform::RemoteCommand;
using platform::RemoteCommandCenter;
using platform::RemoteCommandHandlerStatus;

FileStepping::FileStepping(Show show, PictureShown pictureShown)
    : show_(std::move(show)),
      pictureShown_(std::move(pictureShown)),
      readAhead_(std::make_unique<PictureReadAhead>()) {
    connect(&list_, &FileList::changed, this, [this] { listChanged(); });
    // The desktop's next and previous step through the list, offered only while there is a
    // file to step to.
    auto& commands = RemoteCommandCenter::shared();
    QPointer<FileStepping> self(this);
    for (RemoteCommand command : {RemoteCommand::nextTrack, RemoteCommand::previousTrack}) {
        const auto token = commands.addTarget(command, [self, command](const auto&) {
            if (!self) return RemoteCommandHandlerStatus::noSuchContent;
            const bool stepped =
                command == RemoteCommand::nextTrack ? self->openNext() : self->openPrevious();
            return stepped ? RemoteCommandHandlerStatus::success
                           : RemoteCommandHandlerStatus::noSuchContent;
        });
        remoteTargets_.emplace_back(int(command), token);
    }
    listChanged();
}

FileStepping::~FileStepping() {
    auto& commands = RemoteCommandCenter::shared();
    for (auto& [command, token] : remoteTargets_)
        commands.removeTarget(RemoteCommand(command), token);
}

bool FileStepping::openNext() {
    const auto path = list_.next();
    return path && show_(*path, true);
}

bool FileStepping::openFirst() {
    const auto path = list_.first();
    return path && show_(*path, false);
}

bool FileStepping::openPrevious() {
    const auto path = list_.previous();
    return path && show_(*path, true);
}

void FileStepping::listChanged() {
    auto& commands = RemoteCommandCenter::shared();
    commands.setEnabled(RemoteCommand::nextTrack, list_.hasNext());
    commands.setEnabled(RemoteCommand::previousTrack, list_.hasPrevious());
    if (auto* mpris = platform::MprisService::shared()) mpris->commandsChanged();
    readAheadAround();
}

void FileStepping::readAheadAround() {
    PictureController* shown = pictureShown_ ? pictureShown_() : nullptr;
    if (!shown) {
        readAhead_->prepare({}, {});
        return;
    }
    // Mid-step (the list has moved on, the window not yet) the picture stepped to is about to be
    // taken: what stays wanted is decided once it is shown.
    if (shown->url() != list_.current()) return;
    // Only pictures are decoded ahead; a clip beside one opens in the movie window.
    auto pictureBeside = [this](int direction) {
        const QString path = list_.neighbour(direction).value_or(QString());
        return contentKindByName(path) == ContentKind::picture ? path : QString();
    };
    readAhead_->prepare({pictureBeside(1), pictureBeside(-1)}, shown->decodeSize());
}

}  // namespace zv
