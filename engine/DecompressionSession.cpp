/*
 * Gives null for any stream and reads neither argument, so callers need another decoder.
 */
#include "engine/DecompressionSession.h"

namespace zv {

std::shared_ptr<DecompressionSession> makeDecompressionSession(const AVCodecParameters*,
                                                               const OrvOptions&) {
    return nullptr;
}

}  // namespace zv
