#include <QApplication>

#include "app/start_main.h"
#include "base/program_end.h"
#include "ui/fonts.h"
#include "ui/japanese_texts.h"
#include "ui/message_boxes.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kojin"));
    QApplication::setFont(adr::defaultScreenFont());
    adr::setDefaultMessageService(&adr::messageBoxes());
    adr::useJapaneseStandardTexts();
    adr::START_MAIN();
    if (adr::PROGRAM_ENDED()) return 0;
    return QApplication::exec();
}
