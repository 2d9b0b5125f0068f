#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include "engine/model/LocalizedStrings.h"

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

}  // namespace

bool installTranslations(const QString& localeName) {
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    const QLocale locale = localeName.isEmpty() ? QLocale() : QLocale(localeName);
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
        return false;
    }
    translator = candidate;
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
