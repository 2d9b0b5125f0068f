#pragma once
// The time slider's preview pictures for the interface: the engine's FramePreviewer on one film,
// its answers as images on the main thread.
//
// Threads: made, asked and destroyed on the main thread. The previewer answers on its own
// thread; each answer is handed to the main thread (a queued call to this object, dropped by Qt
// if this is gone), where `answered` is emitted. Destruction stops the previewer first, so no
// answer comes after it.
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

namespace zv {

class FramePreviewer;

class OrvFramePreview : public QObject {
    Q_OBJECT
  public:
    // What is known for a time: a picture (its own time beside it), or none (the time only).
    struct Preview {
        QImage picture;  // null: no picture for this time
        double pictureSeconds = 0;
    };

    // Starts previewing the film at `url` (a path or file URL).
    explicit OrvFramePreview(const std::string& url, QObject* parent = nullptr);
    ~OrvFramePreview() override;

    const std::string& url() const { return url_; }
    // The preview for `seconds` if known; nothing while it takes a decode.
    std::optional<Preview> cached(double seconds) const;
    // Asks for the preview at `seconds` (a newer request replaces one not yet begun);
    // `answered` follows.
    void request(double seconds);

  signals:
    // The preview for `requestedSeconds` is known now (cached answers it).
    void answered(double requestedSeconds);

  private:
    const std::string url_;
    std::unique_ptr<FramePreviewer> previewer_;
};

}  // namespace zv
