#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace adr {

namespace {

class BoxMessages final : public MessageService {
  public:
    MsgAnswer show(const QString& text, const QString& title, MsgButtons buttons) override {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(
            QMessageBox::NoIcon, title, shown,
            buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
            QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
};

}  // namespace

MessageService& messageBoxes() {
    static BoxMessages boxes;
    return boxes;
}

}  // namespace adr
