#include "ui/LanguageNames.h"

#include <unicode/uloc.h>

#include <QLocale>
#include <array>

namespace zv {

namespace {
// Written once at start-up on the main thread, read on the main thread.
QString& displayLanguageStorage() {
    static QString language = QStringLiteral("en");
    return language;
}

// ICU's name of `language` (a two-letter code) in `displayLanguage`; empty when ICU has none of
// its own (it then answers with the code itself).
QString icuName(const QString& language, const QString& displayLanguage) {
    // A language's name is far shorter; ICU cuts a longer one and says so.
    std::array<UChar, 128> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(language.toLatin1().constData(),
                                                   displayLanguage.toLatin1().constData(),
                                                   name.data(), int32_t(name.size()), &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) return {};
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()), length);
    return text == language ? QString() : text;
}
}  // namespace

void LanguageNames::setDisplayLanguage(const QString& language) {
    displayLanguageStorage() = language.isEmpty() ? QStringLiteral("en") : language;
}

QString LanguageNames::displayLanguage() { return displayLanguageStorage(); }

QString LanguageNames::nameOf(const QString& code) {
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    if (language == QLocale::AnyLanguage || language == QLocale::C) return code;
    // ICU knows every language by its shortest code ("de" for "ger" and "deu" alike).
    QString shortest = QLocale::languageToCode(language, QLocale::ISO639Part1);
    if (shortest.isEmpty()) shortest = QLocale::languageToCode(language);
    QString name = icuName(shortest, displayLanguageStorage());
    if (name.isEmpty())
        name = language == QLocale::English ? QLocale::languageToString(language)
                                            : QLocale(language).nativeLanguageName();
    if (name.isEmpty()) return code;
    return name.left(1).toUpper() + name.mid(1);
}

}  // namespace zv
