#include "base/messages.h"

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

BoxMessages realService;
MessageService* current = &realService;

}  // namespace

QString APP_TITLE() { return QStringLiteral("個人情報"); }

void setMessageService(MessageService* service) { current = service ? service : &realService; }

MessageService& messageService() { return *current; }

MsgAnswer MSG(const QString& text, MsgButtons buttons) {
    return current->show(text, APP_TITLE(), buttons);
}

MsgAnswer MSG_TITLED(const QString& text, const QString& title, MsgButtons buttons) {
    return current->show(text, title, buttons);
}

}  // namespace adr
