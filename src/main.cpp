#include <QApplication>

#include "base/program_end.h"
#include "app/start_main.h"
#include "ui/fonts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kojin"));
    QApplication::setFont(adr::defaultScreenFont());
    adr::START_MAIN();
    if (adr::PROGRAM_ENDED()) return 0;
    return QApplication::exec();
}
