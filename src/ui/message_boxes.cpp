#include "ui/message_boxes.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <vector>

namespace adr {

namespace {

QPointer<QWidget> owner;

// The box opens over the frame even when the box before it has just closed and
// no window is active yet.
QWidget* boxParent() {
    if (owner && owner->isVisible()) return owner->window();
    return QApplication::activeWindow();
}

// The messages break their lines with CR LF; the box wants LF alone.
QString boxText(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

class BoxMessages final : public MessageService {
  public:
    // Modal over the frame, and wide enough to show the whole title. A message box
    // sizes itself to its text and ignores a minimum width; a spacer across its
    // layout holds it wide enough.
    static void holdOverTheFrame(QMessageBox& box, const QString& title) {
        box.setWindowModality(Qt::ApplicationModal);
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(messageBoxMinimumWidth(title), 0, QSizePolicy::Minimum,
                                          QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
    }

    MsgAnswer show(const QString& text, const QString& title, MsgButtons buttons) override {
        QMessageBox box(
            QMessageBox::NoIcon, title, boxText(text),
            buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
            boxParent());
        box.setDefaultButton(QMessageBox::Ok);
        holdOverTheFrame(box, title);
        return box.exec() == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }

    int choose(const QString& text, const QString& title, const QStringList& buttons) override {
        QMessageBox box(QMessageBox::NoIcon, title, boxText(text), QMessageBox::NoButton,
                        boxParent());
        std::vector<QAbstractButton*> added;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const bool last = i + 1 == buttons.size();
            added.push_back(box.addButton(
                buttons[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        }
        if (added.empty()) return -1;
        box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
        box.setEscapeButton(added.back());
        holdOverTheFrame(box, title);
        box.exec();
        const auto it = std::find(added.begin(), added.end(), box.clickedButton());
        return it == added.end() ? static_cast<int>(added.size()) - 1
                                 : static_cast<int>(it - added.begin());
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
