#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/background_sync.h"
#include "app/command_line.h"
#include "app/exchange_command.h"
#include "app/import_offer.h"
#include "app/single_instance.h"
#include "app/start_main.h"
#include "app/sync_command.h"
#include "app/sync_settings_window.h"
#include "app/user_data_dir.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "ui/font_config_ahead.h"
#include "ui/fonts.h"
#include "ui/japanese_texts.h"
#include "ui/message_boxes.h"

int main(int argc, char* argv[]) {
    // Answered before any window system is needed: --help works without a display.
    adr::CommandLine options = adr::parseCommandLine(adr::argumentList(argc, argv));
    if (options.action == adr::CommandLine::Action::Import ||
        options.action == adr::CommandLine::Action::Export) {
        // No window: it runs where no display is.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kojin"));
        return adr::runExchangeCommand(options);
    }
    if (options.action == adr::CommandLine::Action::SyncAccount ||
        options.action == adr::CommandLine::Action::SyncRemove ||
        options.action == adr::CommandLine::Action::Sync) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kojin"));
        return adr::runSyncCommand(options);
    }
    if (options.action != adr::CommandLine::Action::Run &&
        options.action != adr::CommandLine::Action::SyncSettings)
        return adr::answerCommandLine(options);
    // Named from where the program was started, before the per-user folder is entered.
    for (QString& file : options.offeredFiles) file = QFileInfo(file).absoluteFilePath();

    // Begun before the application object, which is made meanwhile.
    adr::FontConfigAhead fontConfig;
    QApplication app(argc, argv);
    fontConfig.wait();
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
    if (options.action == adr::CommandLine::Action::SyncSettings) {
        // A window of its own beside a running program: no single-instance hand-over.
        return adr::runSyncSettings();
    }
    adr::SingleInstance instance(QDir::currentPath());
    if (instance.role() == adr::SingleInstance::Role::Other) {
        // The program already open on this folder asks about the files itself.
        if (instance.askFirstToRaise(options.offeredFiles)) return 0;
        // Not a word about one of another user that answered.
        if (instance.role() == adr::SingleInstance::Role::Other)
            std::fputs("kojin: 起動中のプログラムが応答しないため、このまま起動します\n", stderr);
    }
    QObject::connect(&instance, &adr::SingleInstance::raiseRequested, &adr::raiseProgramWindow);
    QObject::connect(&instance, &adr::SingleInstance::importRequested, &adr::OFFER_IMPORT_LATER);
    adr::START_MAIN();
    if (adr::PROGRAM_ENDED()) return 0;
    adr::START_BACKGROUND_SYNC();
    if (!options.offeredFiles.isEmpty()) adr::OFFER_IMPORT_LATER(options.offeredFiles);
    const int status = QApplication::exec();
    adr::STOP_BACKGROUND_SYNC();
    return status;
}
