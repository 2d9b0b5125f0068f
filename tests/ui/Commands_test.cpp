// The command tables' language: key names as input.conf writes them and as key presses give
// them, the lines of the file, and which lines a table takes.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "ui/CommandTable.h"
#include "ui/InputConf.h"

namespace zv {
namespace {

// Letters keep their case, since m and M are two keys: Shift+m folds into M, while names of
// several letters go to capitals. Modifiers come out in one order however they were written, so
// shift+ctrl+Right gives Ctrl+Shift+RIGHT. In Ctrl++ the last plus is the key itself; Ctrl+ has a
// modifier but no key and is refused, as are an unknown modifier and F25.
TEST(InputConfKeys, NamesAreReadInOneSpelling) {
    const struct {
        const char* written;
        const char* canonical;  // null: no key
    } cases[] = {
        {"right", "RIGHT"},   {"RIGHT", "RIGHT"},   {"m", "m"},
        {"M", "M"},           {"Shift+m", "M"},     {"shift+ctrl+Right", "Ctrl+Shift+RIGHT"},
        {"Ctrl+o", "Ctrl+o"}, {"Ctrl++", "Ctrl++"}, {"+", "+"},
        {"#", "SHARP"},       {"SHARP", "SHARP"},   {"kp1", "KP1"},
        {"F13", "F13"},       {"Esc", "ESC"},       {"Return", "ENTER"},
        {"PGDWN", "PGDWN"},   {"?", "?"},           {"Foo", nullptr},
        {"F25", nullptr},     {"Hyper+a", nullptr}, {"Ctrl+", nullptr},
    };
    for (const auto& c : cases) {
        const auto name = canonicalKeyName(QString::fromLatin1(c.written));
        // A refused spelling must give an empty optional; the loop moves on here because there is
        // no value to compare.
        if (!c.canonical) {
            EXPECT_FALSE(name.has_value()) << c.written;
            continue;
        }
        // Fatal, because the next line dereferences the optional; a failure here also ends the
        // test before the later cases.
        ASSERT_TRUE(name.has_value()) << c.written;
        EXPECT_EQ(*name, QString::fromLatin1(c.canonical)) << c.written;
    }
}

TEST(InputConfKeys, AKeyPressAnswersToTheNamesThatBindIt) {
    // The names are compared in order, the more specific first: Shift with the right arrow gives
    // Shift+RIGHT, then RIGHT. A character that already carries its Shift gets no prefix, so Shift
    // and N is just N. Ctrl+O arrives with the control character 0x0f as its text, so its name
    // cannot be that text. A modifier pressed alone has no name.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        QStringList names;
    } cases[] = {
        {Qt::Key_Question, Qt::ShiftModifier, "?", {"?"}},
        {Qt::Key_M, Qt::NoModifier, "m", {"m"}},
        {Qt::Key_N, Qt::ShiftModifier, "N", {"N"}},
        {Qt::Key_O, Qt::ControlModifier, "\x0f", {"Ctrl+o"}},
        {Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "", {"Ctrl+Q"}},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "", {"Ctrl++"}},
        {Qt::Key_Right, Qt::NoModifier, "", {"RIGHT"}},
        {Qt::Key_Right, Qt::ShiftModifier, "", {"Shift+RIGHT", "RIGHT"}},
        {Qt::Key_Space, Qt::NoModifier, " ", {"SPACE"}},
        {Qt::Key_1, Qt::KeypadModifier, "1", {"KP1", "1"}},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", {"+"}},
        {Qt::Key_NumberSign, Qt::ShiftModifier, "#", {"SHARP"}},
        {Qt::Key_F1, Qt::NoModifier, "", {"F1"}},
        {Qt::Key_Shift, Qt::ShiftModifier, "", {}},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(keyNamesOf(event), c.names) << c.names.join(' ').toStdString();
    }
}

TEST(InputConfFile, LinesBindKeysAndThoseThatDoNotParseAreToldByNumber) {
    const InputConf conf =
        InputConf::parse(QStringLiteral("# my keys\n"
                                        "\n"
                                        "RIGHT seek 10   # ten seconds\n"
                                        "SHARP cycle audio\n"
                                        "N {picture} playlist-next\n"
                                        "Nonsense seek 1\n"
                                        "q\n"
                                        "x set title \"a # b\"\n"));
    // Fatal, as the checks below index into the vector.
    ASSERT_EQ(conf.bindings.size(), 4u);
    EXPECT_EQ(conf.bindings[0].key, "RIGHT");
    EXPECT_EQ(conf.bindings[0].command.words, QStringList({"seek", "10"}));
    EXPECT_EQ(conf.bindings[0].line, 3);
    EXPECT_EQ(conf.bindings[1].key, "SHARP") << "# in a word is no comment";
    EXPECT_EQ(conf.bindings[2].section, "picture");
    EXPECT_EQ(conf.bindings[2].command.words, QStringList({"playlist-next"}));
    // Inside quotes neither the spaces split the word nor does the # start a comment, so the
    // command has three words.
    EXPECT_EQ(conf.bindings[3].command.words, QStringList({"set", "title", "a # b"}))
        << "quotes keep a word together";
    ASSERT_EQ(conf.errors.size(), 2u);
    EXPECT_EQ(conf.errors[0].line, 6) << "no such key";
    EXPECT_EQ(conf.errors[1].line, 7) << "a key without a command";
}

void nothing(int&, const QStringList&) {}

TEST(CommandTableLines, ATableTakesItsCommandsWithArgumentsOfTheirKind) {
    // The second field gives the arguments a command takes. As the cases below show, seek needs a
    // number, which may be signed or a fraction such as 1/1.1, and may add one word it knows; an
    // empty field allows no argument at all.
    std::vector<CommandTable::Entry<int>> entries = {
        {{"seek", "ns", nullptr}, nothing},
        {{"cycle pause", "", nullptr}, nothing},
        {{"set pause", "b", nullptr}, nothing},
        {{"set volume", "n", nullptr}, nothing},
    };
    const auto specs = CommandTable::specsOf(entries);
    const struct {
        const char* line;
        bool taken;
    } cases[] = {
        {"seek 10", true},
        {"seek -5 relative", true},
        {"seek 50 absolute-percent+exact", true},
        {"seek 1/1.1", true},
        {"seek", false},
        {"seek ten", false},
        {"seek 10 sideways", false},
        {"seek 10 absolute more", false},
        {"cycle pause", true},
        {"cycle pause now", false},
        {"cycle mute", false},
        {"set pause yes", true},
        {"set pause maybe", false},
        {"set volume +0.5", true},
        {"ignore", true},
        {"frame-step", false},
    };
    // An empty result from the check means the line is taken. "ignore" passes although no entry
    // lists it.
    for (const auto& c : cases)
        EXPECT_EQ(
            CommandTable::check(specs, CommandLine::parse(QString::fromLatin1(c.line))).isEmpty(),
            c.taken)
            << c.line;
}

TEST(CommandTableLines, UserLinesReplaceTheirKeysOnlyAndIgnoreUnbinds) {
    // The handlers add 1 for pause and 10 for mute, so the total tells which command ran, not just
    // that one did. The table's handlers change this variable on later key presses, so it must
    // outlive the table.
    int runs = 0;
    std::vector<CommandTable::Entry<int>> entries = {
        {{"cycle pause", "", nullptr}, [](int& n, const QStringList&) { n += 1; }},
        {{"cycle mute", "", nullptr}, [](int& n, const QStringList&) { n += 10; }},
    };
    CommandTable table(QStringLiteral("movie"));
    table.add(entries, runs);
    table.bindDefaults(QStringLiteral("SPACE cycle pause\nm cycle mute\nx cycle mute\n"));
    // Bound over the defaults: F2 is a new key, m is silenced, and the last two lines must leave
    // their keys as they were.
    table.bind(
        InputConf::parse(QStringLiteral("F2 cycle pause\n"
                                        "m ignore\n"
                                        "x seek 10\n"  // not a command of this table
                                        "SPACE {picture} cycle mute\n")));
    // Returns whether the table took the key, which is separate from whether a command ran.
    const auto press = [&](int key, const char* text) {
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        return table.keyPressed(event);
    };
    EXPECT_TRUE(press(Qt::Key_F2, ""));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(press(Qt::Key_M, "m")) << "an ignored key is taken, and does nothing";
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(press(Qt::Key_X, "x"));
    // 1 + 10: x still runs its default, mute.
    EXPECT_EQ(runs, 11) << "a line this table does not take leaves the default";
    EXPECT_TRUE(press(Qt::Key_Space, " "));
    // 11 + 1: SPACE still runs pause; had the {picture} line applied to this movie table, mute
    // would have made it 21.
    EXPECT_EQ(runs, 12) << "a line for another window kind leaves the default";
    EXPECT_FALSE(press(Qt::Key_Q, "q")) << "an unbound key goes on to the window";
}

}  // namespace
}  // namespace zv
