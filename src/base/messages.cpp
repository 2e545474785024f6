/*
 * Hands messages to the installed service, else to the default one, else to a writer on the
 * standard error stream. The service is looked up at each call, so a change counts from the next
 * message on.
 */
#include "base/messages.h"

#include <cstdio>

namespace adr {

namespace {

class ErrorStreamMessages final : public MessageService {
  public:
    MsgAnswer show(const QString& text, const QString& title, MsgButtons) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return MsgAnswer::Ok;
    }
    // Nobody can answer: the choice that changes nothing.
    int choose(const QString& text, const QString& title, const QStringList& buttons) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return static_cast<int>(buttons.size()) - 1;
    }
};

ErrorStreamMessages errorStream;
MessageService* fallback = &errorStream;
MessageService* current = nullptr;

MessageService& active() { return current ? *current : *fallback; }

}  // namespace

// With three buttons OK gives 0 and Cancel gives 2; the middle one cannot be reached this way.
int MessageService::choose(const QString& text, const QString& title, const QStringList& buttons) {
    return show(text, title, MsgButtons::OkCancel) == MsgAnswer::Ok
               ? 0
               : static_cast<int>(buttons.size()) - 1;
}

QString APP_TITLE() { return QStringLiteral("個人情報"); }

void setMessageService(MessageService* service) { current = service; }

void setDefaultMessageService(MessageService* service) {
    // nullptr goes back to the stream writer, so `fallback` is never null and active() can
    // dereference it.
    fallback = service ? service : &errorStream;
}

MessageService& messageService() { return active(); }

MsgAnswer MSG(const QString& text, MsgButtons buttons) {
    return active().show(text, APP_TITLE(), buttons);
}

int MSG_CHOICE(const QString& text, const QStringList& buttons) {
    return active().choose(text, APP_TITLE(), buttons);
}

MsgAnswer MSG_TITLED(const QString& text, const QString& title, MsgButtons buttons) {
    return active().show(text, title, buttons);
}

}  // namespace adr
