#pragma once
// The OpenGL 3.3 core entry points of whatever context is current on this thread.
#include <QOpenGLFunctions_3_3_Core>

namespace zv::platform {

// Null without a current context or when the context is not 3.3 core capable; callers skip
// their GL work then (the offscreen Qt platform has no context at all).
QOpenGLFunctions_3_3_Core* currentGL();

}  // namespace zv::platform
