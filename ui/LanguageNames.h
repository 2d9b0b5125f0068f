#pragma once
// Names of languages in the language the viewer speaks to the user: "Englisch" for "en" or
// "eng" under the German tables, "English" under the English ones. Badges ("Untertitel:
// Englisch") and the track menu name tracks this way.
//
// Qt gives a language's name only in English (QLocale::languageToString) or in the language
// itself (nativeLanguageName); the names of every language in every other one come from ICU's
// locale data (the library Qt itself is built on here). A code ICU does not know keeps its own
// name, or else the code.
//
// Threads: main thread only (the display language is set once at start-up).
#include <QString>

namespace zv {

class LanguageNames {
  public:
    // The language the names are given in ("de", "en_GB"); the application sets the one of
    // the tables it loaded. English until then.
    static void setDisplayLanguage(const QString& language);
    static QString displayLanguage();

    // The name of the language of `code` (ISO 639-1 or -2: "en", "eng", "ger", "deu"), its
    // first letter capitalised; `code` itself when it names no language.
    static QString nameOf(const QString& code);
};

}  // namespace zv
