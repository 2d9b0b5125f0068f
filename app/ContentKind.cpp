#include "app/ContentKind.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/PictureDecoder.h"
#include "engine/model/LogLevel.h"
#include "engine/source/LocalFileInput.h"

namespace zv {

namespace {

// What is read of a file to tell our own decoders' formats by their signature and brands.
constexpr qint64 kProbeBytes = 256;

QString fileNameOf(const QString& pathOrUrl) {
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    return QFileInfo(path).fileName();
}

// The demuxer's view of a file: a picture when its only stream is a still image, a film when it
// has a moving video stream, music when it has audio and nothing else. It reads the file through
// the player's own local input, so a playlist or reference in it never makes it read another file
// or an address.
ContentKind probeWithDemuxer(const QString& path) {
    const std::string local = QFile::encodeName(path).toStdString();
    int result = 0;
    auto input = LocalFileInput::open(local, nullptr, result);
    if (!input) return ContentKind::none;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return ContentKind::none;
    input->attach(context);
    // On failure this frees the context; the input stays ours and is freed after it.
    installFFmpegLogCallback();  // what the library says of a broken file is ours to log
    if (avformat_open_input(&context, local.c_str(), nullptr, nullptr) < 0)
        return ContentKind::none;
    ContentKind kind = ContentKind::none;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        bool video = false;
        bool audio = false;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio = true;
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                video = true;
        }
        const bool stillImage = context->iformat && context->iformat->name &&
                                QByteArray(context->iformat->name).endsWith("_pipe");
        if (stillImage && video && !audio)
            kind = ContentKind::picture;
        else if (video)
            kind = ContentKind::film;
        else if (audio)
            kind = ContentKind::music;
    }
    avformat_close_input(&context);
    return kind;
}

}  // namespace

QChar kindLetter(const QString& pathOrUrl) {
    const QString name = fileNameOf(pathOrUrl);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    // "_" then exactly one character, at the end of the name without its extension.
    if (stem.size() >= 2 && stem.at(stem.size() - 2) == u'_') return stem.back();
    return QChar();
}

ContentKind contentKindForLetter(QChar letter) {
    switch (letter.unicode()) {
        case 'f':
            return ContentKind::film;
        case 'm':
            return ContentKind::music;
        case 'p':
        case 'j':
        case 'g':
        case 't':
            return ContentKind::picture;
        default:
            return ContentKind::none;
    }
}

const QStringList& knownExtensions(ContentKind kind) {
    static const QStringList films = {"mp4", "m4v", "mkv", "mov", "webm",
                                      "avi", "ts",  "mpg", "mpeg"};
    static const QStringList music = {"mp3", "m4a", "aac", "flac", "ogg", "opus", "wav"};
    // Qt's readers', then those of our own decoders: HEIF and AVIF, JPEG XL, camera RAW.
    static const QStringList pictures = [] {
        QStringList list = {"png", "jpg",  "jpeg", "gif",  "tif", "tiff", "webp",
                            "bmp", "apng", "heic", "heif", "hif", "avif", "jxl"};
        list << PictureDecoder::rawExtensions();
        return list;
    }();
    static const QStringList none;
    switch (kind) {
        case ContentKind::film:
            return films;
        case ContentKind::music:
            return music;
        case ContentKind::picture:
            return pictures;
        case ContentKind::none:
            break;
    }
    return none;
}

ContentKind contentKindByExtension(const QString& path) {
    const QString suffix = QFileInfo(fileNameOf(path)).suffix().toLower();
    for (ContentKind kind : {ContentKind::film, ContentKind::music, ContentKind::picture})
        if (knownExtensions(kind).contains(suffix)) return kind;
    return ContentKind::none;
}

ContentKind contentKindByName(const QString& path) {
    if (const ContentKind kind = contentKindForLetter(kindLetter(path)); kind != ContentKind::none)
        return kind;
    return contentKindByExtension(path);
}

ContentKind contentKindByContent(const QString& path) {
    if (const ContentKind kind = contentKindByExtension(path); kind != ContentKind::none)
        return kind;
    // No telling extension: a picture our own decoders or Qt's readers recognise, else what the
    // demuxer finds (which would take an AVIF for a film of one frame).
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && PictureDecoder::forFile(path, file.read(kProbeBytes)))
        return ContentKind::picture;
    if (!QImageReader::imageFormat(path).isEmpty()) return ContentKind::picture;
    return probeWithDemuxer(path);
}

ContentKind contentKindOf(const QString& path) {
    if (const ContentKind kind = contentKindForLetter(kindLetter(path)); kind != ContentKind::none)
        return kind;
    return contentKindByContent(path);
}

}  // namespace zv
