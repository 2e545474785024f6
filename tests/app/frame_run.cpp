// One run of the program in the working directory, on the platform Qt is given:
// start, wait until the frame is on view and placed, resize it when a size is
// given ("WIDTHxHEIGHT", in pixels), then close it as the user does. Prints the
// frame's outer size as the platform reports it before closing. Every message
// is answered OK and printed to standard error.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "ui/fonts.h"

namespace {

class PrintedMessages final : public adr::MessageService {
  public:
    adr::MsgAnswer show(const QString& text, const QString&, adr::MsgButtons) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return adr::MsgAnswer::Ok;
    }
};

class RecordedEnd final : public adr::ProgramEnd {
  public:
    void end() override { ended = true; }
    bool ended = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(adr::defaultScreenFont());
    PrintedMessages messages;
    RecordedEnd end;
    adr::setMessageService(&messages);
    adr::setProgramEnd(&end);
    adr::START_MAIN();
    adr::AdrMain* frame = adr::ADR_MAIN_FORM();
    if (end.ended || !frame) return 1;
    if (!QTest::qWaitForWindowExposed(frame)) return 2;
    // The compositor configures the window after mapping it.
    QTest::qWait(300);
    if (argc > 1) {
        const QStringList size = QString::fromUtf8(argv[1]).split(u'x');
        if (size.size() != 2) return 3;
        frame->resize(size[0].toInt(), size[1].toInt());
        QTest::qWait(300);
    }
    const QRect outer = frame->frameGeometry();
    std::printf("%d %d\n", outer.width(), outer.height());
    frame->close();
    const bool stored = end.ended;
    adr::DISCARD_WINDOWS();
    return stored ? 0 : 4;
}
