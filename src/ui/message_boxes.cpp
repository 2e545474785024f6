#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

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

    int choose(const QString& text, const QString& title, const QStringList& buttons) override {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(QMessageBox::NoIcon, title, shown, QMessageBox::NoButton,
                        QApplication::activeWindow());
        std::vector<QAbstractButton*> added;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const bool last = i + 1 == buttons.size();
            added.push_back(box.addButton(
                buttons[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        }
        if (added.empty()) return -1;
        box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
        box.setEscapeButton(added.back());
        box.exec();
        const auto it = std::find(added.begin(), added.end(), box.clickedButton());
        return it == added.end() ? static_cast<int>(added.size()) - 1
                                 : static_cast<int>(it - added.begin());
    }
};

}  // namespace

MessageService& messageBoxes() {
    static BoxMessages boxes;
    return boxes;
}

}  // namespace adr
