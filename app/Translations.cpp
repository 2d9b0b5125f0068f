#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "engine/model/LocalizedStrings.h"
#include "ui/LanguageNames.h"

namespace zv {

namespace {

// The translation context every key lives in.
constexpr char kContext[] = "Localizable";

// Where the tables are looked for: installed beside the program (share/zorvan-viewer), then the
// copies built into the program.
QStringList tableFolders() {
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/zorvan-viewer/translations");
    return {QDir::cleanPath(installed), QStringLiteral(":/i18n")};
}

// Qt's own tables (the standard dialogs' and buttons' texts: "Look in:", "Cancel", ...), as the
// system installs them (Debian: qt6-translations-l10n). A language without one keeps Qt's
// English.
void installQtTranslations(const QLocale& locale) {
    static QTranslator* qtTranslator = nullptr;
    if (qtTranslator) {
        QCoreApplication::removeTranslator(qtTranslator);
        delete qtTranslator;
        qtTranslator = nullptr;
    }
    auto* candidate = new QTranslator;
    if (!candidate->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return;
    }
    qtTranslator = candidate;
    QCoreApplication::installTranslator(qtTranslator);
}

}  // namespace

bool installTranslations(const QString& localeName) {
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    const QLocale locale = localeName.isEmpty() ? QLocale() : QLocale(localeName);
    installQtTranslations(locale);
    auto* candidate = new QTranslator;
    bool loaded = false;
    for (const QString& folder : tableFolders()) {
        if (candidate->load(locale, QStringLiteral("zorvan"), QStringLiteral("_"), folder) ||
            candidate->load(QStringLiteral("zorvan_en"), folder)) {
            loaded = true;
            break;
        }
    }
    if (!loaded) {
        delete candidate;
        LocalizedStrings::setLookup({});
        LanguageNames::setDisplayLanguage({});
        return false;
    }
    translator = candidate;
    // Languages are named in the language of the tables loaded (English where the user's has
    // none), so a badge never mixes two.
    LanguageNames::setDisplayLanguage(translator->language());
    QCoreApplication::installTranslator(translator);
    // The engine asks from its open thread too; QCoreApplication::translate is safe from any
    // thread while the translator stays installed.
    LocalizedStrings::setLookup([](const std::string& key) {
        return QCoreApplication::translate(kContext, key.c_str()).toStdString();
    });
    return true;
}

QString localized(const char* key) { return QCoreApplication::translate(kContext, key); }

QString localized(const QString& key) { return localized(key.toUtf8().constData()); }

}  // namespace zv
