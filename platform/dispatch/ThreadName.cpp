/*
 * Keeps each thread's full name in thread-local storage and hands the OS a shortened copy.
 */
#include "platform/dispatch/ThreadName.h"

#include <pthread.h>

namespace zv::platform {

namespace {
thread_local std::string tFullName;
}

std::string truncatedOsThreadName(std::string_view name) {
    if (name.size() <= kMaxOsThreadNameBytes) return std::string(name);
    // name[cut] is the first byte dropped. With 14 ASCII bytes and a two-byte character, name[15]
    // is a continuation byte, so cut steps to 14 and the character goes whole.
    std::size_t cut = kMaxOsThreadNameBytes;
    // Back off over UTF-8 continuation bytes so the OS never gets half a character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

void setCurrentThreadName(std::string_view name) {
    tFullName.assign(name);
    pthread_setname_np(pthread_self(), truncatedOsThreadName(name).c_str());
}

std::string currentThreadName() { return tFullName; }

std::string currentOsThreadName() {
    char buf[kMaxOsThreadNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

}  // namespace zv::platform
