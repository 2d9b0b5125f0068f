#pragma once
// Shared by the video tests: one QApplication per process and an offscreen GL 3.3 context.
// Without an X display the tests that need GL skip themselves (Qt's offscreen platform has no
// GL); run them under `xvfb-run -a`.
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "platform/gpu/OffscreenContext.h"

namespace zv::test {

inline QApplication& guiApp() {
    static int argc = 1;
    static char name[] = "video_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The process-wide offscreen context, made current; null where there is no GL.
inline platform::OffscreenContext* glContext() {
    guiApp();
    static std::unique_ptr<platform::OffscreenContext> context = platform::OffscreenContext::make();
    if (context) context->makeCurrent();
    return context.get();
}

}  // namespace zv::test

#define ZV_REQUIRE_GL()                                                                   \
    do {                                                                                  \
        if (!zv::test::glContext()) GTEST_SKIP() << "no OpenGL 3.3 (run under xvfb-run)"; \
    } while (0)
