// Fuzz target: the picture path of the viewer, Qt's image readers on the bytes of a file, every
// image of it read with the file's own orientation applied.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The readers are plugins found through the application object; no screen is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Animated formats: at most a few frames, as a picture window shows the first.
    for (int i = 0; i < 4 && reader.canRead(); ++i) {
        QImage image = reader.read();
        if (image.isNull()) break;
        (void)image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return 0;
}
