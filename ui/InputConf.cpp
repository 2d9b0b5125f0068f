#include "ui/InputConf.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStandardPaths>
#include <array>
#include <cmath>
#include <utility>

namespace zv {

namespace {

// mpv's names of the keys that are no printable character, and Qt's key for each.
constexpr std::array<std::pair<const char*, int>, 31> kNamedKeys{{
    {"SPACE", Qt::Key_Space},
    {"RIGHT", Qt::Key_Right},
    {"LEFT", Qt::Key_Left},
    {"UP", Qt::Key_Up},
    {"DOWN", Qt::Key_Down},
    {"ESC", Qt::Key_Escape},
    {"ENTER", Qt::Key_Return},
    {"TAB", Qt::Key_Tab},
    {"BS", Qt::Key_Backspace},
    {"DEL", Qt::Key_Delete},
    {"INS", Qt::Key_Insert},
    {"HOME", Qt::Key_Home},
    {"END", Qt::Key_End},
    {"PGUP", Qt::Key_PageUp},
    {"PGDWN", Qt::Key_PageDown},
    {"SHARP", Qt::Key_NumberSign},
    {"NEXT", Qt::Key_MediaNext},
    {"PREV", Qt::Key_MediaPrevious},
    {"PLAY", Qt::Key_MediaPlay},
    {"PAUSE", Qt::Key_MediaPause},
    {"PLAYPAUSE", Qt::Key_MediaTogglePlayPause},
    {"STOP", Qt::Key_MediaStop},
    {"MUTE", Qt::Key_VolumeMute},
    {"VOLUME_UP", Qt::Key_VolumeUp},
    {"VOLUME_DOWN", Qt::Key_VolumeDown},
    {"FORWARD", Qt::Key_Forward},
    {"REWIND", Qt::Key_Back},
    {"MENU", Qt::Key_Menu},
    {"PRINT", Qt::Key_Print},
    {"CLOSE_WIN", Qt::Key_Close},
    {"POWER", Qt::Key_PowerOff},
}};
// Other spellings mpv reads for the same keys.
constexpr std::array<std::pair<const char*, const char*>, 4> kAliases{{
    {"RETURN", "ENTER"},
    {"ESCAPE", "ESC"},
    {"PGDOWN", "PGDWN"},
    {"BACKSPACE", "BS"},
}};

constexpr int kFunctionKeys = 24;

std::optional<QString> nameOfQtKey(int key) {
    for (const auto& [name, qt] : kNamedKeys)
        if (qt == key) return QString::fromLatin1(name);
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    return std::nullopt;
}

bool isNamedKey(const QString& upper) {
    for (const auto& [name, qt] : kNamedKeys)
        if (upper == QLatin1String(name)) return true;
    if (upper.size() >= 2 && upper.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int n = upper.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= kFunctionKeys) return true;
    }
    if (upper.size() == 3 && upper.startsWith(QLatin1String("KP")) && upper[2].isDigit())
        return true;
    return false;
}

struct Modifiers {
    bool ctrl = false, alt = false, meta = false, shift = false;
    QString prefix() const {
        QString p;
        if (ctrl) p += QLatin1String("Ctrl+");
        if (alt) p += QLatin1String("Alt+");
        if (meta) p += QLatin1String("Meta+");
        if (shift) p += QLatin1String("Shift+");
        return p;
    }
};

// The canonical name of `base` (a character or a key name) with `mods`.
std::optional<QString> canonical(Modifiers mods, QString base) {
    if (base.size() == 1) {
        QChar c = base[0];
        if (c == QLatin1Char('#')) return mods.prefix() + QLatin1String("SHARP");
        if (c == QLatin1Char(' ')) return mods.prefix() + QLatin1String("SPACE");
        if (!c.isPrint()) return std::nullopt;
        // Shift is in the character: "Shift+a" is "A"; Shift with a character that has no case
        // ("Shift+1") stays as written, since the layout decides which character that is.
        if (mods.shift && c.isLetter()) {
            mods.shift = false;
            c = c.toUpper();
        }
        return mods.prefix() + c;
    }
    QString upper = base.toUpper();
    for (const auto& [alias, name] : kAliases)
        if (upper == QLatin1String(alias)) upper = QString::fromLatin1(name);
    if (!isNamedKey(upper)) return std::nullopt;
    return mods.prefix() + upper;
}

}  // namespace

CommandLine CommandLine::parse(const QString& text) {
    CommandLine line;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                word += text[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord) line.words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) line.words << word;
    return line;
}

std::optional<QString> canonicalKeyName(const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    Modifiers mods;
    QString rest = name;
    // "Ctrl++" is Ctrl with the plus key: a '+' is a separator only when something follows it.
    for (;;) {
        // From the second character: a leading '+' is the key itself.
        const qsizetype plus = rest.indexOf(QLatin1Char('+'), 1);
        if (plus < 0 || plus == rest.size() - 1) break;
        const QString mod = rest.left(plus).toLower();
        if (mod == QLatin1String("ctrl")) {
            mods.ctrl = true;
        } else if (mod == QLatin1String("alt")) {
            mods.alt = true;
        } else if (mod == QLatin1String("meta")) {
            mods.meta = true;
        } else if (mod == QLatin1String("shift")) {
            mods.shift = true;
        } else {
            return std::nullopt;
        }
        rest = rest.mid(plus + 1);
    }
    return canonical(mods, rest);
}

QStringList keyNamesOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_unknown || key == 0)
        return {};
    const Qt::KeyboardModifiers m = event.modifiers();
    Modifiers mods;
    mods.ctrl = m & Qt::ControlModifier;
    mods.alt = m & Qt::AltModifier;
    mods.meta = m & Qt::MetaModifier;
    mods.shift = m & Qt::ShiftModifier;
    QStringList names;
    const auto add = [&](Modifiers with, const QString& base) {
        if (auto name = canonical(with, base); name && !names.contains(*name)) names << *name;
    };
    if (auto named = nameOfQtKey(key); named && key != Qt::Key_NumberSign) {
        add(mods, *named);
        // Shift with a named key that has no binding of its own does what the key does.
        if (mods.shift) {
            Modifiers plain = mods;
            plain.shift = false;
            add(plain, *named);
        }
        return names;
    }
    const bool keypad = m & Qt::KeypadModifier;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        add(Modifiers{mods.ctrl, mods.alt, mods.meta, false},
            QStringLiteral("KP%1").arg(key - Qt::Key_0));
    QString text = event.text();
    // Some senders (synthetic events, input methods) leave a shifted letter's text small.
    if (mods.shift && text.size() == 1 && text[0].isLower()) text = text.toUpper();
    if (!mods.ctrl && !mods.alt && !mods.meta && text.size() == 1 && text[0].isPrint()) {
        // The character typed: Shift is in it already ("?" is Shift+/ on most layouts).
        add(Modifiers{}, text);
        return names;
    }
    // With Ctrl or Alt the text is a control character (or none): the key says which it was.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        add(mods, QString(QChar(QLatin1Char(char('a' + (key - Qt::Key_A))))));
    } else if (key > 0x20 && key < 0x7f) {
        Modifiers noShift = mods;
        noShift.shift = false;  // a punctuation character carries its Shift in itself
        add(noShift, QString(QChar(key)));
    }
    return names;
}

std::optional<double> parseCommandNumber(const QString& text) {
    const auto number = [](QString t) -> std::optional<double> {
        if (t.startsWith(QLatin1Char('+'))) t = t.mid(1);
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) return number(text);
    const auto a = number(text.left(slash));
    const auto b = number(text.mid(slash + 1));
    if (!a || !b || *b == 0) return std::nullopt;
    return *a / *b;
}

InputConf InputConf::parse(const QString& text) {
    InputConf conf;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        QString line = lines[i].trimmed();
        // A comment runs from a '#' that starts a word outside quotes to the end of the line;
        // the '#' key itself is spelt SHARP.
        QChar quote;
        for (qsizetype at = 0; at < line.size(); ++at) {
            const QChar c = line[at];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('#') && (at == 0 || line[at - 1].isSpace())) {
                line = line.left(at).trimmed();
                break;
            }
        }
        if (line.isEmpty()) continue;
        CommandLine words = CommandLine::parse(line);
        InputBinding binding;
        binding.line = number;
        binding.text = lines[i].trimmed();
        const auto key = words.words.isEmpty() ? std::nullopt : canonicalKeyName(words.words[0]);
        if (key) {
            binding.key = *key;
            words.words.removeFirst();
            if (!words.words.isEmpty() && words.words[0].startsWith(QLatin1Char('{')) &&
                words.words[0].endsWith(QLatin1Char('}'))) {
                binding.section = words.words[0].mid(1, words.words[0].size() - 2);
                words.words.removeFirst();
            }
        }
        if (!key || words.isEmpty()) {
            conf.errors.push_back({number, lines[i].trimmed()});
            continue;
        }
        binding.command = std::move(words);
        conf.bindings.push_back(std::move(binding));
    }
    return conf;
}

InputConf InputConf::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return parse(QString::fromUtf8(file.readAll()));
}

QString InputConf::userPath() {
    // Honours XDG_CONFIG_HOME, ~/.config without it.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("ZorvanViewer/input.conf"));
}

}  // namespace zv
