// Starts the program offscreen in a scratch directory, opens each screen in
// turn and saves a picture of the frame: list, entry, colour, the list after a
// changed colour scheme was stored, and the list and colour screens at twice the
// design width.
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "ui/child_screen.h"
#include "ui/fonts.h"
#include "ui/twips.h"

namespace {

using namespace adr;

// Answers OK to every box (the creation question included) and tells what it showed.
class AnswerOk final : public MessageService {
  public:
    MsgAnswer show(const QString& text, const QString& title, MsgButtons) override {
        std::fprintf(stderr, "message [%s]: %s\n", qPrintable(title), qPrintable(text));
        return MsgAnswer::Ok;
    }
};

class NoteEnd final : public ProgramEnd {
  public:
    void end() override { std::fprintf(stderr, "the program ended\n"); }
};

// The design inner size of the list and colour screens.
constexpr double kDesignWidth = 9660;
constexpr double kDesignHeight = 6975;

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Sizes the frame so that its client area, where the screens open maximised, has the given size.
void setClientSize(double widthTwips, double heightTwips) {
    AdrMain* frame = ADR_MAIN_FORM();
    const QSize want(toPixels(widthTwips), toPixels(heightTwips));
    for (int i = 0; i < 3; ++i) {
        const QSize have = frame->mdiArea()->viewport()->size();
        if (have == want) break;
        frame->resize(frame->size() + (want - have));
        settle();
    }
}

ChildScreen* activeScreen() {
    QMdiSubWindow* sub = ADR_MAIN_FORM()->mdiArea()->activeSubWindow();
    return sub ? qobject_cast<ChildScreen*>(sub->widget()) : nullptr;
}

bool save(const QDir& out, const QString& name) {
    settle();
    const QString file = out.filePath(name);
    const bool ok = ADR_MAIN_FORM()->grab().save(file, "PNG");
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

void click(QWidget* w) {
    if (w) QTest::mouseClick(w, Qt::LeftButton);
}

// Picks a light scheme on the open colour screen, role by role.
void pickLightScheme(ChildScreen* colour) {
    struct Pick {
        int role;
        int swatch;
    };
    const Pick picks[] = {
        {0, 14},  // screen background: cream
        {1, 45},  // guidance: navy
        {2, 2},   // list background: white
        {3, 7},   // list text: black
        {4, 20},  // input background: pale cyan
        {5, 46},  // input text: very dark blue
        {6, 5},   // option background: light grey
        {7, 30},  // option text: maroon
    };
    for (const Pick& p : picks) {
        click(colour->control(QStringLiteral("Label2"), p.role));
        click(colour->control(QStringLiteral("Label1"), p.swatch));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kojin"));
    QApplication::setFont(defaultScreenFont());

    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ADR_DOCS_DIR));
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path())) {
        std::fprintf(stderr, "cannot use a scratch directory\n");
        return 1;
    }

    AnswerOk answers;
    NoteEnd end;
    setMessageService(&answers);
    setProgramEnd(&end);

    START_MAIN();
    if (PROGRAM_ENDED() || !ADR_MAIN_FORM()) return 1;
    setClientSize(kDesignWidth, kDesignHeight);

    bool ok = save(out, QStringLiteral("list.png"));

    SELECTED_NAME = QStringLiteral("ｺｼﾞﾝｶﾝﾘ");
    SHOW_ADR_MENT();
    ok = save(out, QStringLiteral("entry.png")) && ok;
    CLOSE_SCREEN(activeScreen());
    settle();

    SHOW_ADR_COLR();
    ok = save(out, QStringLiteral("colour.png")) && ok;
    setClientSize(2 * kDesignWidth, kDesignHeight);
    ok = save(out, QStringLiteral("colour-wide.png")) && ok;
    setClientSize(kDesignWidth, kDesignHeight);

    // Store a changed scheme through the colour screen; its store step shows the list afresh.
    ChildScreen* colour = activeScreen();
    if (colour && colour->screenName() == QLatin1String("ADR_COLR")) {
        pickLightScheme(colour);
        click(colour->control(QStringLiteral("Command2")));
    }
    ok = save(out, QStringLiteral("colour-changed.png")) && ok;

    setClientSize(2 * kDesignWidth, kDesignHeight);
    ok = save(out, QStringLiteral("list-wide.png")) && ok;

    DISCARD_WINDOWS();
    setMessageService(nullptr);
    setProgramEnd(nullptr);
    return ok ? 0 : 1;
}
