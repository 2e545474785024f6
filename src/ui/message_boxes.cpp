#include "ui/message_boxes.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace adr {

namespace {

QPointer<QWidget> owner;

// The box opens over the frame even when the box before it has just closed and
// no window is active yet.
QWidget* boxParent() {
    if (owner && owner->isVisible()) return owner->window();
    return QApplication::activeWindow();
}

class BoxMessages final : public MessageService {
  public:
    MsgAnswer show(const QString& text, const QString& title, MsgButtons buttons) override {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(
            QMessageBox::NoIcon, title, shown,
            buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
            boxParent());
        box.setWindowModality(Qt::ApplicationModal);
        box.setDefaultButton(QMessageBox::Ok);
        // A message box sizes itself to its text and ignores a minimum width; a
        // spacer across its layout holds it wide enough for the title.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(messageBoxMinimumWidth(title), 0, QSizePolicy::Minimum,
                                          QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        return box.exec() == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
};

}  // namespace

MessageService& messageBoxes() {
    static BoxMessages boxes;
    return boxes;
}

void setMessageBoxOwner(QWidget* w) { owner = w; }

int messageBoxMinimumWidth(const QString& title) {
    // Title bars draw in a bold face of their own; the window manager adds an
    // icon, three buttons and its margins, each about a title bar high.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    const int bar = std::max(20, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return text + 6 * bar;
}

}  // namespace adr
