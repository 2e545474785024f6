#include "screens/entry/memo_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace adr {

QString memoBoxText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
            case QChar::ParagraphSeparator:
            case QChar::LineSeparator:
            case 0xFDD0:  // frame start and end marks of the document
            case 0xFDD1: c = u'\n'; break;
            default: break;
        }
    }
    return text;
}

QString lineEndOf(const QString& stored) {
    return stored.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString withLineEnds(const QString& text, const QString& lineEnd) {
    if (lineEnd == QLatin1String("\n")) return text;
    QString out = text;
    out.replace(QLatin1Char('\n'), lineEnd);
    return out;
}

void MemoKeeper::load(QPlainTextEdit& box, const QString& stored) {
    box.setPlainText(stored);
    stored_ = stored;
    shown_ = memoBoxText(box);
}

QString MemoKeeper::textToStore(const QPlainTextEdit& box) const {
    const QString now = memoBoxText(box);
    if (now == shown_) return stored_;
    return withLineEnds(now, lineEndOf(stored_));
}

}  // namespace adr
