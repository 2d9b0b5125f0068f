/*
 * Picks a decoder by signature first and by file name last, so a JPEG XL file named "a.dng" still
 * gets the JPEG XL decoder.
 */
#include "app/PictureDecoder.h"

#include <jxl/decode.h>
#include <libheif/heif.h>

#include <QFileInfo>
#include <QStringList>

#include "app/HeifDecoder.h"
#include "app/JpegXlDecoder.h"
#include "app/RawPreviewDecoder.h"

namespace zv {

const QStringList& PictureDecoder::rawExtensions() {
    static const QStringList extensions = {"dng", "cr2", "nef", "arw"};
    return extensions;
}

std::unique_ptr<PictureDecoder> PictureDecoder::forFile(const QString& path,
                                                        const QByteArray& head) {
    const auto* data = reinterpret_cast<const uint8_t*>(head.constData());
    // An ISO base media file whose brands say HEIF or AVIF (an MP4 film says neither).
    if (head.size() >= 12) {
        const heif_filetype_result heif = heif_check_filetype(data, int(head.size()));
        // A recognised but unsupported brand is claimed too, so its failure comes from this
        // decoder's error(); a "maybe" falls through.
        if (heif == heif_filetype_yes_supported || heif == heif_filetype_yes_unsupported)
            return std::make_unique<HeifDecoder>();
    }
    // A head too short to judge, even an empty one, matches neither value below and falls through.
    const JxlSignature jxl = JxlSignatureCheck(data, size_t(head.size()));
    if (jxl == JXL_SIG_CODESTREAM || jxl == JXL_SIG_CONTAINER)
        return std::make_unique<JpegXlDecoder>();
    // Lower-casing lets "IMG.CR2" match "cr2".
    if (!path.isEmpty() && rawExtensions().contains(QFileInfo(path).suffix().toLower()))
        return std::make_unique<RawPreviewDecoder>();
    return nullptr;
}

}  // namespace zv
