#include "ui/message_boxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QWindow>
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

// A box placed over the frame's centre when it is shown, when its size is final.
// Qt's own placement takes the position for the frame's, which a window manager
// applies to the client area: the box then sits a title bar's height too high.
class CentredBox final : public QMessageBox {
  public:
    CentredBox(const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(NoIcon, title, text, buttons, parent) {}

  protected:
    // Some window managers offer every dialog a minimise button; minimising a modal
    // box takes the frame with it and leaves the program waiting unseen. Both come back.
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
            return;
        QTimer::singleShot(0, this, [this] {
            if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
                over->setWindowState(over->windowState() & ~Qt::WindowMinimized);
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
        });
    }

    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        QWidget* over = owner();
        if (!over) return;
        // Before it is mapped the box's own frame is not known: its title bar and
        // sides are the frame's; a box of fixed size has no resize handle below,
        // so its bottom edge is a side's border.
        QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (m.isNull() && over->windowHandle()) {
            m = over->windowHandle()->frameMargins();
            m.setBottom(m.left());
        }
        placeOver(over, m);
        // Once framed, the manager may have taken the position for the frame's, or
        // given the box a frame of its own size: it is put right then.
        framedCheck_.start();
        auto* check = new QTimer(this);
        connect(check, &QTimer::timeout, this, [this, check] {
            QWidget* frame = owner();
            const QMargins own = windowHandle() ? windowHandle()->frameMargins() : QMargins();
            if (!frame || !isVisible() || framedCheck_.elapsed() > 2000) {
                check->deleteLater();
            } else if (!own.isNull()) {
                placeOver(frame, own);
                check->deleteLater();
            }
        });
        check->start(20);
    }

  private:
    QWidget* owner() const {
        QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        return over && over->isVisible() ? over : nullptr;
    }

    void placeOver(QWidget* over, const QMargins& margins) {
        const QScreen* screen = over->screen();
        const QRect client = centredBoxGeometry(over->frameGeometry(), size(), margins,
                                                screen ? screen->availableGeometry() : QRect());
        if (client != geometry()) setGeometry(client);
    }

    QElapsedTimer framedCheck_;
};

// The messages break their lines with CR LF; the box wants LF alone.
QString boxText(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

class BoxMessages final : public MessageService {
  public:
    // Modal over the frame, and wide enough to show the whole title. A message box
    // sizes itself to its text and ignores a minimum width; a spacer across its
    // layout holds it wide enough.
    static void holdOverTheFrame(QMessageBox& box, const QString& title) {
        box.setWindowModality(Qt::ApplicationModal);
        // Set last: the steps before bring back the title bar buttons of its own.
        box.setWindowFlags(messageBoxFlags());
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(messageBoxMinimumWidth(title), 0, QSizePolicy::Minimum,
                                          QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
    }

    MsgAnswer show(const QString& text, const QString& title, MsgButtons buttons) override {
        CentredBox box(
            title, boxText(text),
            buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
            boxParent());
        box.setDefaultButton(QMessageBox::Ok);
        holdOverTheFrame(box, title);
        return box.exec() == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }

    int choose(const QString& text, const QString& title, const QStringList& buttons) override {
        CentredBox box(title, boxText(text), QMessageBox::NoButton, boxParent());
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

Qt::WindowFlags messageBoxFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

QRect centredBoxGeometry(const QRect& owner, const QSize& box, const QMargins& margins,
                         const QRect& screen) {
    QRect outer(QPoint(0, 0), box.grownBy(margins));
    // Centre to centre, halves rounded alike on both sides.
    outer.moveTo(owner.x() + (owner.width() - outer.width()) / 2,
                 owner.y() + (owner.height() - outer.height()) / 2);
    if (screen.isValid()) {
        if (outer.right() > screen.right()) outer.moveRight(screen.right());
        if (outer.bottom() > screen.bottom()) outer.moveBottom(screen.bottom());
        if (outer.left() < screen.left()) outer.moveLeft(screen.left());
        if (outer.top() < screen.top()) outer.moveTop(screen.top());
    }
    return outer.marginsRemoved(margins);
}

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
