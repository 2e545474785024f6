#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "store/connection.h"
#include "store/window_row.h"
#include "ui/child_screen.h"
#include "ui/numbers.h"
#include "ui/text_utils.h"
#include "ui/twips.h"
#include "version.h"

namespace adr {

namespace {

constexpr double kMaxDesktops = 4;

}  // namespace

QIcon programIcon() {
    QPixmap pm(32, 32);
    pm.fill(QColor(0, 0, 128));
    QPainter p(&pm);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(24);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("個"));
    return QIcon(pm);
}

QString versionCaption(const QString& title, int major, int minor, int revision) {
    return title + QStringLiteral(" V") + QString::number(major) +
           RIGHT_BYTES(QStringLiteral("00") + QString::number(minor), 2) +
           RIGHT_BYTES(QStringLiteral("00") + QString::number(revision), 2);
}

bool platformKnowsWindowPosition(const QString& platformName) {
    return !platformName.startsWith(QLatin1String("wayland"));
}

AdrMain::AdrMain()
    : positionKnown_(platformKnowsWindowPosition(QGuiApplication::platformName())),
      mdi_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("ADR_MAIN"));
    setWindowTitle(APP_TITLE());
    setWindowIcon(programIcon());
    mdi_->setBackground(palette().brush(QPalette::Dark));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCentralWidget(mdi_);
    setGeometry(toPixels(1140), toPixels(1575), toPixels(7410), toPixels(6795));
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateCaption(); });
}

AdrMain::~AdrMain() {
    if (qApp) qApp->removeEventFilter(this);  // a frame may outlive the application
    // Closing the children activates others; no caption update may reach a half-destroyed frame.
    disconnect(mdi_, nullptr, this, nullptr);
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (sub->widget()) disconnect(sub->widget(), nullptr, this, nullptr);
    }
}

bool AdrMain::load() {
    baseCaption_ = versionCaption(APP_TITLE(), VERSION_MAJOR, VERSION_MINOR, VERSION_REVISION);
    updateCaption();

    Connection db;
    try {
        db = Connection::open(DB_CONNECT);
    } catch (const DbError&) {
        MSG(DB_FILE + QStringLiteral("がありません"));
        END_PROGRAM();
        return false;
    }
    ResultSet row;
    try {
        row = queryWindowRow(db);
    } catch (const DbError& failed) {
        if (!failed.isMissingTable()) {
            MSG(QStringLiteral("%1の%2を読み込めないため処理を続行できないので終了します（%3）")
                    .arg(DB_FILE, SETTING2_TABLE, failed.reason()));
            END_PROGRAM();
            return false;
        }
        MSG(SETTING2_TABLE + QStringLiteral("がありません､新規作成します"));
        try {
            recreateWindowTable(db);
            db.close();
            db = Connection::open(DB_CONNECT);
            row = queryWindowRow(db);
        } catch (const DbError& e) {
            MSG(QStringLiteral("%1の%2を作成できないため処理を続行できないので終了します（%3）")
                    .arg(DB_FILE, SETTING2_TABLE, e.reason()));
            END_PROGRAM();
            return false;
        }
    }
    try {
        if (!row.next()) {
            MSG(SETTING2_TABLE + QStringLiteral("ﾚｺｰﾄﾞがないため処理を続行できません"));
            row.close();
            db.close();
            END_PROGRAM();
            return false;
        }
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        double left = VAL(row.text(QStringLiteral("S_LEFT")));
        double top = VAL(row.text(QStringLiteral("S_TOP")));
        if (left < 0 || left > toTwips(screen.width())) left = 0;
        if (top < 0 || top > toTwips(screen.height())) top = 0;
        // Larger than the screen is applied as stored. Many times the whole desktop is
        // damage: such a window's backing store alone would take gigabytes.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        const double width = std::clamp(VAL(row.text(QStringLiteral("WIDTH"))), 0.0,
                                        toTwips(desktop.width()) * kMaxDesktops);
        const double height = std::clamp(VAL(row.text(QStringLiteral("HEIGHT"))), 0.0,
                                         toTwips(desktop.height()) * kMaxDesktops);
        // The stored edges are the frame's outer ones, title bar and borders included.
        wantedFrame_ = QRect(toPixels(left), toPixels(top), std::max(1, toPixels(width)),
                             std::max(1, toPixels(height)));
        placeFrame();
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1の%2を読み込めないため処理を続行できないので終了します（%3）")
                .arg(DB_FILE, SETTING2_TABLE, e.reason()));
        END_PROGRAM();
        return false;
    }
    return true;
}

namespace {

// Keys with which a multiple-document frame switches or closes its children.
bool isWindowKey(const QKeyEvent* e) {
    if (!(e->modifiers() & Qt::ControlModifier)) return false;
    switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_F4:
        case Qt::Key_F6: return true;
        default: return false;
    }
}

}  // namespace

bool AdrMain::eventFilter(QObject* watched, QEvent* event) {
    // The child screens are left through their own buttons only: another screen
    // brought to the front over an open entry would pile screens up.
    const QEvent::Type t = event->type();
    if ((t == QEvent::KeyPress || t == QEvent::ShortcutOverride || t == QEvent::KeyRelease) &&
        isWindowKey(static_cast<QKeyEvent*>(event))) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QMdiSubWindow* AdrMain::openChild(ChildScreen* screen) {
    // A screen already open is brought to the front. Adding it again would move it
    // into a second window and leave the first one empty; Qt then recurses until
    // the stack runs out.
    for (QMdiSubWindow* open : mdi_->subWindowList()) {
        if (open->widget() == screen) {
            open->showMaximized();
            mdi_->setActiveSubWindow(open);
            hideCovered(open);
            updateCaption();
            return open;
        }
    }
    QMdiSubWindow* sub = mdi_->addSubWindow(screen, Qt::FramelessWindowHint);
    // Installed again after the area's own filter, so it runs first.
    qApp->installEventFilter(this);
    connect(screen, &ChildScreen::captionChanged, this, [this] { updateCaption(); });
    sub->showMaximized();
    mdi_->setActiveSubWindow(sub);
    hideCovered(sub);
    updateCaption();
    return sub;
}

void AdrMain::hideCovered(QMdiSubWindow* top) {
    // A screen under a maximised one stays loaded as it is, but hidden: a screen
    // reader would otherwise find its controls showing beneath the one on view.
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub != top) sub->hide();
}

void AdrMain::closeChild(ChildScreen* screen) {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (sub->widget() == screen) {
            mdi_->removeSubWindow(screen);
            sub->deleteLater();
            screen->hide();
            screen->deleteLater();
            break;
        }
    }
    // The screen underneath comes back to the front.
    const QList<QMdiSubWindow*> rest = mdi_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if ((*it)->widget() && (*it)->widget() != screen) {
            (*it)->show();
            mdi_->setActiveSubWindow(*it);
            break;
        }
    }
    updateCaption();
}

double AdrMain::clientWidthTwips() const { return toTwips(mdi_->viewport()->width()); }
double AdrMain::clientHeightTwips() const { return toTwips(mdi_->viewport()->height()); }

void AdrMain::updateCaption() {
    // The caption of the maximised child follows the frame's own, in brackets.
    QMdiSubWindow* active = mdi_->activeSubWindow();
    const QString child = active && active->widget() ? active->widget()->windowTitle() : QString();
    setWindowTitle(child.isEmpty()
                       ? baseCaption_
                       : baseCaption_ + QStringLiteral(" - [") + child + QLatin1Char(']'));
}

AdrMain::Twips AdrMain::storedGeometry() const {
    QRect g = frameGeometry();
    if (isMaximized() || isMinimized() || isFullScreen()) {
        const QRect inner = geometry();
        const QMargins margins(inner.left() - g.left(), inner.top() - g.top(),
                               g.right() - inner.right(), g.bottom() - inner.bottom());
        g = normalGeometry().marginsAdded(margins);
    }
    return {static_cast<float>(toTwips(g.x())), static_cast<float>(toTwips(g.y())),
            static_cast<float>(toTwips(g.width())), static_cast<float>(toTwips(g.height()))};
}

void AdrMain::placeFrame() {
    if (!wantedFrame_) return;
    const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    placedWith_ = m;
    placing_ = true;
    const QRect f = *wantedFrame_;
    // A window's position is its frame's; its size is the client area's. A size
    // below the smallest is raised here: raised by the toolkit on showing, the
    // client area, not the frame, would land at the stored position.
    const QSize client = QSize(f.width() - m.left() - m.right(), f.height() - m.top() - m.bottom())
                             .expandedTo(minimumSizeHint())
                             .expandedTo(minimumSize())
                             .expandedTo(QSize(1, 1));
    move(f.topLeft());
    resize(client);
    placing_ = false;
    if (isVisible() && !m.isNull()) wantedFrame_.reset();
}

void AdrMain::usePositionRuleOf(const QString& platformName) {
    positionKnown_ = platformKnowsWindowPosition(platformName);
}

void AdrMain::setVisible(bool visible) {
    QMainWindow::setVisible(visible);
    // Where the frame's decoration is the program's own (Wayland), its margins are
    // known once it is shown, and no event follows: the size is made the outer one now.
    if (visible && wantedFrame_ && windowHandle() && windowState() == Qt::WindowNoState &&
        windowHandle()->frameMargins() != placedWith_)
        placeFrame();
}

bool AdrMain::event(QEvent* e) {
    const bool handled = QMainWindow::event(e);
    // The frame's margins are known only once it is on view (the window manager
    // adds them after mapping it): the stored size is then made the outer size.
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (wantedFrame_ && !placing_ && isVisible() && windowHandle() &&
                windowState() == Qt::WindowNoState && windowHandle()->frameMargins() != placedWith_)
                placeFrame();
            break;
        default: break;
    }
    return handled;
}

void AdrMain::unload() {
    Connection db;
    try {
        db = Connection::open(DB_CONNECT);
    } catch (const DbError&) {
        END_PROGRAM();
        return;
    }
    const Twips t = storedGeometry();
    try {
        // A position the platform cannot tell would be stored as made up: the stored
        // one is kept for a platform that can place the frame there again.
        if (positionKnown_)
            storeWindowPosition(db, {singleToText(t.left), singleToText(t.top),
                                     singleToText(t.width), singleToText(t.height)});
        else
            storeWindowSize(db, singleToText(t.width), singleToText(t.height));
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1に画面の位置を保存できませんでした（%2）").arg(DB_FILE, e.reason()));
    }
    db.close();
    END_PROGRAM();
}

void AdrMain::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}

void AdrMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Let the children's own re-layout run before returning.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace adr
