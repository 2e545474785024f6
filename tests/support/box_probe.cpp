// Shows a frame and one message box over it on the display it is given, and
// prints both outer rectangles as the window manager framed them:
//   frame X Y W H
//   box X Y W H
// Exits 0 once the box is answered, 1 when the box was not seen framed, 2 when
// no window manager framed the frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "ui/message_boxes.h"

namespace {

bool framed(const QWidget& w) {
    return w.windowHandle() && !w.windowHandle()->frameMargins().isNull();
}

QRect outerFrame(const QWidget& w) {
    return w.geometry().marginsAdded(w.windowHandle()->frameMargins());
}

void print(const char* what, const QRect& r) {
    std::printf("%s %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height());
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.move(80, 60);
    frame.resize(531, 375);
    frame.show();
    QElapsedTimer waited;
    waited.start();
    while (!framed(frame) && waited.elapsed() < 10000) app.processEvents(QEventLoop::AllEvents, 50);
    if (!framed(frame)) {
        std::fprintf(stderr, "no window manager framed the frame\n");
        return 2;
    }
    adr::setMessageBoxOwner(&frame);

    bool seen = false;
    QRect last;
    QElapsedTimer still;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !framed(*box)) return;
        // The client area as placed and the frame's margins as the server tells them.
        const QRect outer = outerFrame(*box);
        // The manager may place it in steps: read it once it has kept still.
        if (outer != last) {
            last = outer;
            still.start();
            return;
        }
        if (still.elapsed() < 300) return;
        print("frame", outerFrame(frame));
        print("box", last);
        seen = true;
        box->button(QMessageBox::Ok)->click();
    });
    look.start(20);
    QTimer::singleShot(15000, &app, [] { QApplication::activeModalWidget()->close(); });
    adr::messageBoxes().show(QStringLiteral("ANKの(')は使用できません"), QStringLiteral("個人情報"),
                             adr::MsgButtons::Ok);
    std::fflush(stdout);
    if (!seen) std::fprintf(stderr, "the box was not seen framed and still\n");
    return seen ? 0 : 1;
}
