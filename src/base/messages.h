#pragma once

#include <QString>
#include <QStringList>

namespace adr {

enum class MsgButtons { Ok, OkCancel };
enum class MsgAnswer { Ok, Cancel };

// Every message box of the program goes through this service, so tests can
// script the answers and read what was shown.
class MessageService {
  public:
    virtual ~MessageService() = default;
    virtual MsgAnswer show(const QString& text, const QString& title, MsgButtons buttons) = 0;
    // A question answered with one of `buttons`, in that order; the first is
    // the default and the last answers Escape or closing the box. Gives the
    // index of the button chosen. A service without buttons of its own asks
    // OK / Cancel: OK is the first button, Cancel the last.
    virtual int choose(const QString& text, const QString& title, const QStringList& buttons);
};

// The title of the program: frame caption and default message box title.
QString APP_TITLE();

// Installs a service (nullptr restores the default one). The caller keeps ownership.
void setMessageService(MessageService* service);
// The service used when none is installed: the program's message boxes, set at
// start-up. Without one, messages go to the standard error stream.
void setDefaultMessageService(MessageService* service);
MessageService& messageService();

// A message box with the application title.
MsgAnswer MSG(const QString& text, MsgButtons buttons = MsgButtons::Ok);
// A question with buttons of its own texts (the last one cancels), with the
// application title; the index of the answer.
int MSG_CHOICE(const QString& text, const QStringList& buttons);
// A message box with its own title (context help).
MsgAnswer MSG_TITLED(const QString& text, const QString& title,
                     MsgButtons buttons = MsgButtons::Ok);

}  // namespace adr
