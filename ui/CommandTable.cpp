/*
 * Turns command lines and key presses into handler calls: find() picks the entry a line names,
 * checkArgs() holds the remaining words against that entry's letters, and run() calls the handler
 * only when both succeed. Entries have to be added before bind() is called, since bind() drops a
 * line whose command the table does not have. An entry's index in commands_ is also its index in
 * specs(), so what find() returns for the one serves for the other.
 */
#include "ui/CommandTable.h"

#include <QKeyEvent>
#include <algorithm>

namespace zv {

namespace {

// Stays in keys_ as a binding instead of removing the key, so keyPressed() can swallow the press.
const QString kIgnore = QStringLiteral("ignore");

std::optional<SeekArgs::Kind> seekKindOf(const QString& word) {
    // "absolute+exact": how exactly to land is the player's business; the kind is what counts.
    const QString kind = word.section(QLatin1Char('+'), 0, 0);
    // Everything after the first '+': "absolute+exact+keyframes" leaves "exact+keyframes" and is
    // refused, while a bare "absolute+" passes.
    const QString how = word.section(QLatin1Char('+'), 1);
    if (!how.isEmpty() && how != QLatin1String("exact") && how != QLatin1String("keyframes"))
        return std::nullopt;
    if (kind == QLatin1String("relative") || kind == QLatin1String("exact") ||
        kind == QLatin1String("keyframes"))
        return SeekArgs::Kind::relative;
    if (kind == QLatin1String("absolute")) return SeekArgs::Kind::absolute;
    if (kind == QLatin1String("relative-percent")) return SeekArgs::Kind::relativePercent;
    if (kind == QLatin1String("absolute-percent")) return SeekArgs::Kind::absolutePercent;
    return std::nullopt;
}

bool isYesNo(const QString& word) {
    return word == QLatin1String("yes") || word == QLatin1String("no");
}

// Why `args` do not fit `letters` (empty when they do).
QString checkArgs(const QString& letters, const QStringList& args) {
    qsizetype at = 0;
    // `at` moves on only when a word is taken. For the letters "ns" and the one word "10", n takes
    // "10" and s counts as left out. A word that is there must fit its letter, even an optional
    // one; it is not tried on the next.
    for (const QChar letter : letters) {
        const bool optional = letter.isUpper() || letter == QLatin1Char('s');
        if (at >= args.size()) {
            if (optional) continue;
            return QStringLiteral("an argument is missing");
        }
        const QString& word = args[at];
        bool fits = false;
        switch (letter.toLower().toLatin1()) {
            case 'n':
                fits = parseCommandNumber(word).has_value();
                break;
            case 's':
                fits = seekKindOf(word).has_value();
                break;
            case 'b':
                fits = isYesNo(word);
                break;
            case 't': {
                bool ok = false;
                // toInt() gives 0 for a word that is no number, so it fails the lower bound just
                // as "0" does.
                fits = word == QLatin1String("no") || (word.toInt(&ok) >= 1 && ok);
                break;
            }
            default:
                break;
        }
        if (!fits) return QStringLiteral("\"%1\" is not understood").arg(word);
        ++at;
    }
    if (at < args.size()) return QStringLiteral("\"%1\" is one argument too many").arg(args[at]);
    return {};
}

}  // namespace

SeekArgs SeekArgs::of(const QStringList& args) {
    SeekArgs seek;
    // Words that do not parse give the defaults, 0 and relative, not an error; checkArgs() is
    // where they are refused.
    if (!args.isEmpty()) seek.amount = parseCommandNumber(args[0]).value_or(0);
    if (args.size() > 1) seek.kind = seekKindOf(args[1]).value_or(Kind::relative);
    return seek;
}

CommandTable::CommandTable(QString section) : section_(std::move(section)) {}

void CommandTable::addOne(Spec spec, std::function<void(const QStringList&)> run) {
    commands_.push_back({std::move(spec), std::move(run)});
}

std::vector<CommandTable::Spec> CommandTable::specs() const {
    std::vector<Spec> specs;
    for (const auto& command : commands_) specs.push_back(command.spec);
    return specs;
}

std::optional<std::pair<size_t, qsizetype>> CommandTable::find(const std::vector<Spec>& specs,
                                                               const CommandLine& line) {
    std::optional<std::pair<size_t, qsizetype>> best;
    for (size_t i = 0; i < specs.size(); ++i) {
        const QStringList name = specs[i].name.split(QLatin1Char(' '));
        if (name.size() > line.words.size()) continue;
        if (line.words.mid(0, name.size()) != name) continue;
        // Whole words were compared, so the entry "cycle sub" does not take "cycle
        // sub-visibility". Of two entries with the same name, the one added first stays.
        if (!best || name.size() > best->second) best = std::pair{i, name.size()};
    }
    return best;
}

QString CommandTable::check(const std::vector<Spec>& specs, const CommandLine& line) {
    if (line.isEmpty()) return QStringLiteral("no command");
    if (line.words == QStringList{kIgnore}) return {};
    const auto found = find(specs, line);
    if (!found) return QStringLiteral("\"%1\" is no command").arg(line.text());
    return checkArgs(specs[found->first].args, line.words.mid(found->second));
}

QString CommandTable::check(const CommandLine& line) const { return check(specs(), line); }

void CommandTable::bind(const InputConf& conf) {
    for (const auto& binding : conf.bindings) {
        if (!binding.section.isEmpty() && binding.section != section_) continue;
        if (!check(binding.command).isEmpty()) continue;
        // The last accepted line for a key wins, with or without a section; a line refused above
        // leaves the earlier binding in place.
        keys_[binding.key] = binding.command;
    }
}

std::optional<CommandLine> CommandTable::binding(const QString& key) const {
    const auto it = keys_.find(key);
    if (it == keys_.end() || it->second.words == QStringList{kIgnore}) return std::nullopt;
    return it->second;
}

bool CommandTable::run(const CommandLine& line) {
    const auto found = find(specs(), line);
    if (!found) return false;
    const QStringList args = line.words.mid(found->second);
    if (!checkArgs(commands_[found->first].spec.args, args).isEmpty()) return false;
    // The handler may end this table's window (quit, close, a file of the other kind opened):
    // the observer is told first, while all is still there.
    if (observer_) observer_(line);
    // A copy on the stack: a handler that ends this table would otherwise destroy the function
    // object while it runs. For the same reason no member may be touched after the call.
    auto run = commands_[found->first].run;
    run(args);
    return true;
}

bool CommandTable::keyPressed(const QKeyEvent& event) {
    // The first name with a binding decides, and later ones are not tried. Shift with the left
    // arrow gives "Shift+LEFT", then "LEFT", so "ignore" on the first also keeps the second from
    // running.
    for (const QString& name : keyNamesOf(event)) {
        const auto it = keys_.find(name);
        if (it == keys_.end()) continue;
        if (it->second.words == QStringList{kIgnore}) return true;
        if (event.isAutoRepeat()) {
            const auto found = find(specs(), it->second);
            // Reported as handled though nothing runs, so a held key's repeats do not go on to
            // other widgets.
            if (found && !commands_[found->first].spec.repeats) return true;
        }
        // A copy: the command may rebind or end this table.
        const CommandLine line = it->second;
        return run(line);
    }
    return false;
}

std::vector<CommandTable::Shortcut> CommandTable::shortcuts() const {
    const std::vector<Spec> all = specs();
    std::vector<std::pair<size_t, Shortcut>> rows;
    for (const auto& [key, line] : keys_) {
        if (line.words == QStringList{kIgnore}) continue;
        const auto found = find(all, line);
        if (!found) continue;
        const Spec& spec = all[found->first];
        rows.push_back(
            {found->first,
             {key, line.text(),
              spec.describe ? spec.describe(line.words.mid(found->second)) : QString()}});
    }
    // The rows come in key order from the map; a stable sort keeps that order among several keys
    // of one entry.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Shortcut> shortcuts;
    for (auto& [order, row] : rows) shortcuts.push_back(std::move(row));
    return shortcuts;
}

}  // namespace zv
