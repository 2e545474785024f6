/*
 * Appends CSV text to a byte array the caller owns, so the header and rows stand in the order of
 * the calls.
 */
#include "exchange/csv_writer.h"

#include "exchange/formula_guard.h"

namespace adr {

namespace {

void field(const QString& text, QByteArray& out) {
    // The guard comes before the quoting test, so its apostrophe ends up inside the quotes: =A,B
    // becomes "'=A,B".
    const QByteArray utf8 = guardFormula(text).toUtf8();
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') ||
                       utf8.contains('\n') || utf8.contains('\t') || utf8.startsWith(' ') ||
                       utf8.endsWith(' ');
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

void appendCsvHeader(QByteArray& out) { out += "\xEF\xBB\xBF名前,電話,内容\r\n"; }

void appendCsvRow(const Person& person, QByteArray& out) {
    field(person.name, out);
    out += ',';
    field(person.phone, out);
    out += ',';
    field(person.memo, out);
    out += "\r\n";
}

}  // namespace adr
