// The application speaks German under a German locale: every text of ours (each key the code
// asks for and each in the English table) is in the German table and differs from the English,
// and Qt's own tables make the standard dialogs German too.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "AppTestSupport.h"
#include "app/PlaybackFailure.h"

namespace zv {
namespace {

const QString kSourceRoot = QStringLiteral(ZV_TEST_FIXTURES "/../..");

// The localisation keys the code asks for: localized("..."), localizedString("..."),
// LocalizedStrings::localized("...") and the command tables' texts (commandText("..."),
// describeAs("...")) in the folders that show texts.
QSet<QString> keysInCode() {
    static const QRegularExpression call(QStringLiteral(
        R"re((?:localized(?:String)?|commandText|describeAs|describeWithNumber)\(\s*(?:QStringLiteral\(\s*)?"([^"]+)")re"));
    QSet<QString> keys;
    for (const char* folder : {"app", "ui", "player", "engine"}) {
        QDirIterator files(kSourceRoot + u'/' + QLatin1String(folder), {"*.cpp", "*.h"},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = call.globalMatch(text); it.hasNext();)
                keys.insert(it.next().captured(1));
        }
    }
    for (const char* key : PlaybackFailure::allKeys()) keys.insert(QString::fromUtf8(key));
    return keys;
}

// Source text -> translation of one of our tables.
QHash<QString, QString> table(const char* language) {
    QFile file(kSourceRoot + QStringLiteral("/resources/app/translations/zorvan_") +
               QLatin1String(language) + QStringLiteral(".ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QHash<QString, QString> entries;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        if (xml.name() == u"source") source = xml.readElementText();
        if (xml.name() == u"translation") entries.insert(source, xml.readElementText());
    }
    return entries;
}

// Texts that are the same in both languages: units, and the forms that only place other texts.
const QSet<QString> kSameInBothLanguages = {"Stats.cpu",          "Stats.megabytes",
                                            "Stats.milliseconds", "Stats.seconds",
                                            "Tip.keyLine",        "Tip.withKeys"};

TEST(Translations, EveryTextOfOursIsGerman) {
    test::appForTests();
    const QHash<QString, QString> english = table("en");
    const QHash<QString, QString> german = table("de");
    QSet<QString> keys = keysInCode();
    ASSERT_GT(keys.size(), 30) << "the scan found the code's keys";
    for (auto it = english.begin(); it != english.end(); ++it) keys.insert(it.key());
    ASSERT_TRUE(installTranslations("de"));
    QStringList untranslated;
    for (const QString& key : keys) {
        const QString shown = localized(key);
        const bool same = shown == english.value(key) && !kSameInBothLanguages.contains(key);
        if (shown == key || shown.isEmpty() || same || !german.contains(key)) untranslated << key;
        if (!english.contains(key)) untranslated << key + QStringLiteral(" (no English text)");
    }
    installTranslations("en");
    untranslated.sort();
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(u", ").toStdString();
}

TEST(Translations, QtsOwnDialogsFollowTheLocale) {
    test::appForTests();
    ASSERT_TRUE(installTranslations("de"));
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    installTranslations("en");
    EXPECT_EQ(lookIn, "Suchen in:");
    EXPECT_EQ(cancel, "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel")
        << "and back in English";
}

}  // namespace
}  // namespace zv
