/*
 * Keeps a memo both as stored and as the box gives it back, so that comparing texts tells whether
 * it was edited.
 */
#include "screens/entry/memo_text.h"

#include <QPlainTextEdit>

#include "ui/memo_document.h"

namespace adr {

QString memoBoxText(const QPlainTextEdit& box) { return memoText(*box.document()); }

void MemoKeeper::load(QPlainTextEdit& box, const QString& stored) {
    setMemoText(box, stored);
    stored_ = stored;
    // Read back from the box, whose line breaks may differ from those in stored.
    shown_ = memoBoxText(box);
}

QString MemoKeeper::textToStore(const QPlainTextEdit& box) const {
    QString now = memoBoxText(box);
    if (now == shown_) return stored_;
    return now;
}

}  // namespace adr
