#include <QApplication>
#include <QDir>
#include <cstdio>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "app/start_main.h"
#include "app/user_data_dir.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "ui/fonts.h"
#include "ui/japanese_texts.h"
#include "ui/message_boxes.h"

int main(int argc, char* argv[]) {
    // Answered before any window system is needed: --help works without a display.
    const adr::CommandLine options = adr::parseCommandLine(adr::argumentList(argc, argv));
    if (options.action != adr::CommandLine::Action::Run) return adr::answerCommandLine(options);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kojin"));
    QApplication::setFont(adr::defaultScreenFont());
    adr::setDefaultMessageService(&adr::messageBoxes());
    adr::useJapaneseStandardTexts();
    if (options.userData) {
        // Every file name resolves against the working directory, the previous
        // version's file included.
        if (const auto failure = adr::enterDataDir(adr::userDataDir())) {
            std::fprintf(stderr, "kojin: %s\n", failure->toUtf8().constData());
            adr::MSG(*failure);
            return 1;
        }
    }
    adr::SingleInstance instance(QDir::currentPath());
    if (instance.role() == adr::SingleInstance::Role::Other) {
        if (instance.askFirstToRaise()) return 0;
        std::fputs("kojin: 起動中のプログラムが応答しないため、このまま起動します\n", stderr);
    }
    QObject::connect(&instance, &adr::SingleInstance::raiseRequested, &adr::raiseProgramWindow);
    adr::START_MAIN();
    if (adr::PROGRAM_ENDED()) return 0;
    return QApplication::exec();
}
