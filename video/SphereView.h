#pragma once
// Where the sphere models look, and which part of the picture each eye sees: the state of one
// video view, changed by the user (drag, +/-) and read when a frame is drawn.
//
// Threads: plain value; the video view keeps it on the main thread and hands a copy to the
// drawing.
#include <array>

#include "engine/model/PictureLayout.h"
#include "video/Matrix4.h"

namespace zv {

struct SphereView {
    // The models' own projection.
    static constexpr float kDefaultFieldOfViewDegrees = 60;
    // Closer than this shows the picture's pixels as blocks; wider than this bends straight
    // lines at the edges too far to look at.
    static constexpr float kMinimumFieldOfViewDegrees = 30;
    static constexpr float kMaximumFieldOfViewDegrees = 110;
    // One + or - press.
    static constexpr float kFieldOfViewStepDegrees = 10;
    // Straight up and straight down.
    static constexpr float kMaximumPitchDegrees = 90;

    float yawDegrees = 0;    // turned right positive; 0 faces the picture's centre column
    float pitchDegrees = 0;  // looking up positive
    float fieldOfViewDegrees = kDefaultFieldOfViewDegrees;  // vertical
    // How the picture packs the eyes; mono draws the whole picture for every eye.
    StereoLayout stereo = StereoLayout::mono;

    // Turns the view: yaw wraps into [-180, 180), pitch stops at ±90.
    void turn(float yawByDegrees, float pitchByDegrees);
    // A drag of (dx, dy) pixels in a view `heightPixels` high: the picture follows the pointer
    // (one pixel is fieldOfView / height degrees), so dragging left turns the view right.
    void drag(double dx, double dy, double heightPixels);
    // steps > 0 narrows the field of view (closer), < 0 widens it, within the bounds.
    void zoom(int steps);

    // The rotation of the sphere for this yaw and pitch.
    Matrix4 modelViewMatrix() const;
    // The part of the picture eye 0 (left, or the only one) or eye 1 (right) sees, as texture
    // offset and scale (u0, v0, du, dv): top over bottom puts the left eye on top, side by side
    // on the left.
    std::array<float, 4> eyeRect(int eye) const;
};

}  // namespace zv
