#pragma once
// The display texts of the localisation keys ("file.save", "Save.success", "Save.fail", the
// engine's "built-in subtitles", ...). They come from the Qt translation files built with the
// application: the system locale's language when there is one, English otherwise. The engine's
// LocalizedStrings is pointed at the same tables. Qt's own tables for the same language are
// loaded beside them, so the standard dialogs (the file panels, the alerts' buttons) speak it too.
#include <QString>

class QCoreApplication;

namespace zv {

// Loads the tables for `localeName` (empty: the system locale) and installs the engine's lookup.
// False when no table could be loaded (the keys then stand for themselves).
bool installTranslations(const QString& localeName = {});

// The display text for `key`, or the key itself when no table has it.
QString localized(const char* key);
QString localized(const QString& key);

}  // namespace zv
