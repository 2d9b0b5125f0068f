// Fuzz target: the picture window's loading of a file's bytes (loadPicture): Qt's image readers
// and the decoders beside them (HEIF/AVIF through libheif, JPEG XL through libjxl, camera RAW
// previews through libraw), the refusal of pictures too large from their header, the colour
// conversion and the smaller copies, and the first few frames of an animation.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/AnimationFrames.h"
#include "app/ImagePyramid.h"
#include "app/PictureLoader.h"

namespace {

void load(const QByteArray& bytes, const QString& name) {
    zv::LoadedPicture loaded = zv::loadPicture(bytes, name);
    if (!loaded.picture) return;
    (void)loaded.picture->level(loaded.picture->levelCount() - 1).pixel(0, 0);
    // An animation: a few frames more, as the window plays them.
    for (int i = 0; i < 3 && loaded.animation; ++i)
        if (!loaded.animation->next()) break;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The readers are plugins found through the application object; no screen is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    // The loader points stderr at a file of its own while a library decodes (they write their
    // complaints there); a sanitizer's report goes to the real one.
    static int reports = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(reports)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    load(bytes, {});
    // Camera RAW files are told by their name, not their content: a TIFF-like input (DNG, NEF,
    // CR2, ARW are TIFF files inside) is also loaded as one.
    if (bytes.startsWith("II") || bytes.startsWith("MM")) load(bytes, QStringLiteral("input.dng"));
    return 0;
}
