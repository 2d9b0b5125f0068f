#include "platform/gpu/GLFunctions.h"

#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>

namespace zv::platform {

QOpenGLFunctions_3_3_Core* currentGL() {
    // The factory keeps one resolved table per context, so asking again is a lookup only.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return nullptr;
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
}

}  // namespace zv::platform
