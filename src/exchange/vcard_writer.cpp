#include "exchange/vcard_writer.h"

#include "exchange/vcard_text.h"

namespace adr {

namespace {

constexpr qsizetype FOLD_OCTETS = 75;

// Other readers see the plain value; this program's import reads the exact
// text back from the parameters: the kind of every line break, and the whole
// text when control characters had to be left out.
void property(const char* name, const QString& value, const char* suffix, QByteArray& out) {
    const VCardValue v = vcardValue(value);
    QByteArray line(name);
    if (!v.lineEnds.isEmpty()) line += ";X-LINE-END=" + v.lineEnds;
    if (v.dropped) line += ";X-EXACT=" + value.toUtf8().toBase64();
    line += ':';
    line += v.text.toUtf8();
    line += suffix;
    appendFolded(line, out);
}

}  // namespace

void appendFolded(const QByteArray& line, QByteArray& out) {
    qsizetype at = 0;
    qsizetype room = FOLD_OCTETS;
    while (line.size() - at > room) {
        qsizetype cut = at + room;
        // Back up to the start of a UTF-8 sequence.
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line.constData() + at, cut - at);
        out.append("\r\n ");
        at = cut;
        room = FOLD_OCTETS - 1;  // the leading space counts
    }
    out.append(line.constData() + at, line.size() - at);
    out.append("\r\n");
}

void appendVCard(const Person& person, QByteArray& out, const QString& uid, const QString& rev) {
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    if (!uid.isEmpty()) appendFolded("UID:" + uid.toUtf8(), out);
    if (!rev.isEmpty()) appendFolded("REV:" + rev.toUtf8(), out);
    property("FN", person.name, "", out);
    property("N", person.name, ";;;;", out);
    if (!person.phone.isEmpty()) property("TEL;VALUE=text", person.phone, "", out);
    if (!person.memo.isEmpty()) property("NOTE", person.memo, "", out);
    out.append("END:VCARD\r\n");
}

}  // namespace adr
