#pragma once
// The frames of an animated picture (GIF, WebP, APNG), decoded one at a time in file order. Each
// frame is the whole canvas as it stands after that frame (the format's blending and disposal
// done), with the delay the file gives it.
//
// Threads: not shared. The loader makes it and decodes the first frame; from then on only the
// animation's decode thread uses it.
#include <QByteArray>
#include <QImage>
#include <memory>
#include <optional>

namespace zv {

class AnimationFrames {
  public:
    struct Frame {
        QImage image;
        int delayMs = 0;  // as the file says; PictureAnimation applies the browsers' clamp
    };

    virtual ~AnimationFrames() = default;

    // The next frame of this play; none at the end of the play, or at a frame that does not
    // decode (a file cut short ends its play there).
    virtual std::optional<Frame> next() = 0;
    // Back to the first frame for another play; false when that is not possible.
    virtual bool rewind() = 0;
    // How many times the file asks the whole animation to play; 0 for ever.
    virtual int plays() const = 0;
    // The file's bytes it holds to decode from.
    virtual qint64 heldBytes() const = 0;

    // The frames of `bytes` when they hold an animation of more than one frame (null for a
    // still or a format without animation). `limitMiB` bounds one decoded frame.
    static std::unique_ptr<AnimationFrames> open(const QByteArray& bytes, int limitMiB);
};

// The frames of an animated PNG, through FFmpeg's APNG demuxer and decoder (Qt's PNG reader
// reads only the default image). Null when `bytes` is not an animated PNG of at least two frames.
std::unique_ptr<AnimationFrames> openApngFrames(const QByteArray& bytes, int limitMiB);

// True when `bytes` are a PNG with an animation control chunk before its image data.
bool isAnimatedPng(const QByteArray& bytes);

}  // namespace zv
