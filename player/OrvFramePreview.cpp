#include "player/OrvFramePreview.h"

#include <QMetaObject>

#include "engine/source/FramePreviewer.h"

namespace zv {

namespace {
// The engine's picture as an image, without a copy: the image keeps the picture alive.
QImage imageOf(const std::shared_ptr<const PreviewPicture>& picture) {
    if (!picture || picture->pixels.empty()) return {};
    auto* holder = new std::shared_ptr<const PreviewPicture>(picture);
    return QImage(
        picture->pixels.data(), picture->width, picture->height, picture->width * 4,
        QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<const PreviewPicture>*>(info); },
        holder);
}
}  // namespace

OrvFramePreview::OrvFramePreview(const std::string& url, QObject* parent)
    : QObject(parent), url_(url) {
    previewer_ = std::make_unique<FramePreviewer>(url, [this](const PreviewResult& result) {
        // The preview thread; `this` outlives it (the destructor stops it first), and a call
        // queued to a destroyed object is dropped.
        const double seconds = result.requestedSeconds;
        QMetaObject::invokeMethod(
            this, [this, seconds] { emit answered(seconds); }, Qt::QueuedConnection);
    });
}

OrvFramePreview::~OrvFramePreview() = default;

std::optional<OrvFramePreview::Preview> OrvFramePreview::cached(double seconds) const {
    auto known = previewer_->cached(seconds);
    if (!known) return std::nullopt;
    Preview preview;
    preview.picture = imageOf(known->picture);
    if (known->picture) preview.pictureSeconds = known->picture->seconds;
    return preview;
}

void OrvFramePreview::request(double seconds) { previewer_->request(seconds); }

}  // namespace zv
