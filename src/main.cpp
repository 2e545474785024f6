#include <QApplication>

#include "app/program_end.h"
#include "app/start_main.h"
#include "ui/fonts.h"
#include "ui/japanese_texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kojin"));
    QApplication::setFont(adr::defaultScreenFont());
    adr::useJapaneseStandardTexts();
    adr::START_MAIN();
    if (adr::PROGRAM_ENDED()) return 0;
    return QApplication::exec();
}
