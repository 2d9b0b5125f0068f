/*
 * Shows the bound keys as a table on a rounded panel centred over a widget. toggle() creates the
 * panel on first use and later hides or shows that same child. Before each showing it rebuilds the
 * text, fits and centres the panel and raises it above its siblings. An event filter on the parent
 * centres the visible panel again when the parent changes size.
 */
#include "ui/ShortcutsOverlay.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/PlayerHost.h"

namespace zv {

namespace {
// Dark enough under white text over any picture.
const QColor kBackground(0, 0, 0, 200);
constexpr int kMargin = 24;
constexpr int kPadding = 16;
constexpr double kCornerRadius = 8;

QString localizedText(const char* key) {
    return QString::fromStdString(PlayerHost::shared().localizedString(key));
}
}  // namespace

ShortcutsOverlay::ShortcutsOverlay(QWidget* over) : QWidget(over), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("shortcutsOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(label_);
    label_->setTextFormat(Qt::RichText);
    label_->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    // Lets a click on the text fall through to the overlay, whose mousePressEvent() hides it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    over->installEventFilter(this);
}

ShortcutsOverlay* ShortcutsOverlay::shownOver(const QWidget& over) {
    for (auto* overlay : over.findChildren<ShortcutsOverlay*>(Qt::FindDirectChildrenOnly))
        if (overlay->isVisible()) return overlay;
    return nullptr;
}

void ShortcutsOverlay::toggle(QWidget& over, const CommandTable& table) {
    // Finds a hidden overlay too, so it is reused. Looking at direct children only keeps an
    // overlay that belongs to a nested widget out of it.
    auto* overlay = over.findChild<ShortcutsOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    if (overlay && overlay->isVisible()) {
        overlay->hide();
        return;
    }
    if (!overlay) overlay = new ShortcutsOverlay(&over);
    overlay->setShortcuts(table.shortcuts());
    // Must follow setShortcuts(), because the panel's size comes from its text.
    overlay->place();
    overlay->raise();
    overlay->show();
}

void ShortcutsOverlay::setShortcuts(const std::vector<CommandTable::Shortcut>& shortcuts) {
    // One row a command line: its keys together ("n, PGDWN, NEXT"), then what it does.
    QString rows;
    // Only neighbouring entries of one command are joined, so the table has to list a command's
    // keys side by side. For commands A, A, B the index goes 0, 2, 3 and two rows result.
    for (size_t i = 0; i < shortcuts.size();) {
        QStringList keys;
        size_t j = i;
        for (; j < shortcuts.size() && shortcuts[j].command == shortcuts[i].command; ++j)
            keys << shortcuts[j].key.toHtmlEscaped();
        // Keys and descriptions are escaped below, as a key such as < would otherwise be read as
        // the start of a tag.
        const QString what =
            shortcuts[i].description.isEmpty() ? shortcuts[i].command : shortcuts[i].description;
        rows +=
            QStringLiteral("<tr><td style=\"padding-right:16px\"><b>%1</b></td><td>%2</td></tr>")
                .arg(keys.join(QStringLiteral(", ")), what.toHtmlEscaped());
        i = j;
    }
    label_->setText(QStringLiteral("<p><b>%1</b></p><table>%2</table>")
                        .arg(localizedText("Keys.title").toHtmlEscaped(), rows));
    adjustSize();
}

QString ShortcutsOverlay::text() const {
    // The label's rich text as plain lines, for those who read what it says.
    QString plain = label_->text();
    // Line ends and tabs have to be put in before the tags are removed, since the tags mark where
    // they belong.
    plain.replace(QStringLiteral("</tr>"), QStringLiteral("\n"));
    plain.replace(QStringLiteral("</p>"), QStringLiteral("\n"));
    plain.replace(QStringLiteral("</td><td>"), QStringLiteral("\t"));
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return plain.trimmed();
}

void ShortcutsOverlay::place() {
    QWidget* over = parentWidget();
    adjustSize();
    // At least 24 pixels stay free on each side: in a parent 400 wide, a panel of 500 shrinks to
    // 352 and starts at 24. The inner maximum keeps the size from going negative in a parent
    // narrower than 48.
    const int w = std::min(width(), std::max(0, over->width() - 2 * kMargin));
    const int h = std::min(height(), std::max(0, over->height() - 2 * kMargin));
    setGeometry((over->width() - w) / 2, (over->height() - h) / 2, w, h);
}

bool ShortcutsOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A hidden panel can skip this, because toggle() places it again before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    // False lets the parent handle its own event as usual.
    return false;
}

void ShortcutsOverlay::mousePressEvent(QMouseEvent* event) {
    hide();
    event->accept();
}

void ShortcutsOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
}

}  // namespace zv
