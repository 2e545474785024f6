/*
 * Sets up one QApplication with the program's font and message boxes, then runs the tests.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/fonts.h"
#include "ui/message_boxes.h"

// GUI tests run in-process on the offscreen platform.
int main(int argc, char** argv) {
    // Has to come before QApplication, which reads it when built; a platform already chosen stays.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setFont(adr::defaultScreenFont());
    adr::setDefaultMessageService(&adr::messageBoxes());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
