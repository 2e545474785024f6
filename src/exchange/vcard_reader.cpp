/*
 * Turns the bytes of a vCard file into one Person per call of next(). Physical lines pass through
 * a one-line lookahead, are joined into logical lines, split into a Property and gathered by
 * take() in a Card. The Person is filled only once the card has ended, since a label or a reading
 * may come after the lines it belongs to. Lookahead and end-of-file state live in the reader, so
 * each call goes on where the last one stopped. Bad input and exceeded limits end in fail(), which
 * throws with the path and a line number.
 */
#include "exchange/vcard_reader.h"

#include <QHash>
#include <QStringList>
#include <vector>

#include "exchange/exchange_error.h"
#include "exchange/exchange_limits.h"
#include "exchange/text_decode.h"
#include "exchange/vcard_text.h"

namespace adr {

namespace lim = exchange_limits;

// One logical line taken apart by parse(). Nothing is decoded yet: the value is still bytes, so a
// property that take() skips can't fail over its character set.
struct VCardReader::Property {
    QByteArray group;  // "item1" of "item1.TEL", upper case
    QByteArray name;   // upper case, group removed
    QByteArray value;
    // As written in the card; empty when no CHARSET was given, which makes decode() try the
    // encodings in turn.
    QByteArray charset;
    QList<QByteArray> types;     // upper case
    QList<QByteArray> lineEnds;  // X-LINE-END, upper case
    QByteArray exact;            // X-EXACT: the whole text, base64 of its UTF-8
    bool quotedPrintable = false;
    bool binary = false;
};

namespace {

// A labelled line of the memo; its label may come from an X-ABLabel of its group.
struct MemoLine {
    QString label;  // 電話, メール, ...
    // An X-ABLabel of the same group takes the place of this when the memo is written: 電話 with the
    // label 代表 becomes 電話（代表）：...
    QString type;   // 携帯, 自宅, ... or empty
    QString value;
    QByteArray group;
};

}  // namespace

// What is gathered between BEGIN and END. It is local to one call of next(), so nothing leaks from
// one card into the following one.
struct VCardReader::Card {
    bool v21 = false;
    // Counts logical lines and the binary lines skipped past logical(), nested cards included,
    // against CARD_BYTES.
    std::size_t bytes = 0;
    int properties = 0;
    int depth = 1;  // cards inside this one are skipped whole
    QString fn;
    QString uid;
    QStringList n;
    // A flag of its own, because an empty first TEL still counts as the first; hasNote does the
    // same for NOTE.
    bool hasPhone = false;
    QString phone;
    bool hasNote = false;
    QString note;
    // Kept apart because they may come in any order; next() prefers readingSort, then the three
    // phonetic parts, then readingIrmc.
    QString readingSort, readingLast, readingFirst, readingMiddle, readingIrmc;
    std::vector<MemoLine> lines;        // in card order
    QHash<QByteArray, QString> labels;  // X-ABLabel by group
};

namespace {

bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Splits `text` at the separator outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char sep) {
    // The result has at least one part, even for empty text, which lets parse() take the first
    // without a check. After an unclosed quote the rest stays in one part.
    QList<QByteArray> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (!quoted && text[i] == sep) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

QByteArray unquote(QByteArray v) {
    v = v.trimmed();
    // The size check keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
    return v;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Works on bytes, before any character set is applied, since one character may be spread over
// several "=XX" groups. A "=" without two hex digits after it is kept as it stands.
QByteArray decodeQuotedPrintable(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 &&
            hexDigit(in[i + 2]) >= 0) {
            // "=41" gives 4 * 16 + 1 = 65, the byte "A"; the loop then steps over both digits.
            out.append(static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2])));
            i += 2;
        } else if (in[i] == '=' && i + 1 == in.size()) {
            // A soft break at the very end of the value.
        } else {
            out.append(in[i]);
        }
    }
    return out;
}

// The first type with a label wins, in the order of the card: HOME,FAX gives 自宅 but FAX,HOME gives
// FAX. Types without a label, such as VOICE, are passed over.
QString typeLabel(const QList<QByteArray>& types) {
    for (const QByteArray& t : types) {
        if (t == "CELL") return QStringLiteral("携帯");
        if (t == "FAX") return QStringLiteral("FAX");
        if (t == "HOME") return QStringLiteral("自宅");
        if (t == "WORK") return QStringLiteral("勤務先");
    }
    return {};
}

QString labelled(const QString& label, const QString& type, const QString& value) {
    // All texts go into a single arg() call; with chained calls a "%2" inside a label would be
    // taken for a place to fill.
    return type.isEmpty() ? QStringLiteral("%1：%2").arg(label, value)
                          : QStringLiteral("%1（%2）：%3").arg(label, type, value);
}

// The label of an X-ABLabel; the built-in ones come as "_$!<Work>!$_".
QString abLabel(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("_$!<")) || !t.endsWith(QLatin1String(">!$_"))) return t;
    // Four characters go at each end: "_$!<Work>!$_" has 12, so mid(4, 4) leaves "Work". The two
    // markers can't overlap, so the length is not negative.
    const QString key = t.mid(4, t.size() - 8);
    static const QHash<QString, QString> known = {
        {QStringLiteral("Mobile"), QStringLiteral("携帯")},
        {QStringLiteral("Home"), QStringLiteral("自宅")},
        {QStringLiteral("Work"), QStringLiteral("勤務先")},
        {QStringLiteral("Main"), QStringLiteral("代表")},
        {QStringLiteral("HomeFAX"), QStringLiteral("自宅FAX")},
        {QStringLiteral("WorkFAX"), QStringLiteral("勤務先FAX")},
        {QStringLiteral("Pager"), QStringLiteral("ポケベル")},
        {QStringLiteral("HomePage"), QStringLiteral("ホームページ")},
        {QStringLiteral("Other"), QStringLiteral("その他")}};
    // An unknown built-in label is shown by its bare key.
    return known.value(key, key);
}

QString joinNonEmpty(const QStringList& parts, const QString& sep) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(sep);
}

}  // namespace

VCardReader::VCardReader(const QString& path)
    : src_(path), utf8_(TextDecoder::utf8()), cp932_(TextDecoder::cp932()) {}

VCardReader::~VCardReader() = default;

// Throws, so callers such as decode() need no return value after it.
void VCardReader::fail(qint64 line, const QString& reason) const {
    throw ExchangeError(src_.path(), line, reason);
}

// Fills the lookahead if it is empty. Callers may look at pending_ only after this returned true,
// and consume the line by clearing hasPending_.
bool VCardReader::peekPhysical() {
    if (hasPending_) return true;
    if (atEnd_) return false;
    // Taken before the read, so that it is the number of the line about to be read; the test for
    // the byte-order mark below relies on this.
    pendingLine_ = src_.lineNumber();
    if (!src_.readLine(pending_, lim::LINE_BYTES,
                       QStringLiteral("1行が長すぎます（%1バイトまで）").arg(lim::LINE_BYTES))) {
        atEnd_ = true;
        return false;
    }
    // Some Windows programs begin the file with a byte-order mark.
    if (pendingLine_ == 1 && pending_.startsWith("\xEF\xBB\xBF")) pending_.remove(0, 3);
    hasPending_ = true;
    return true;
}

bool VCardReader::physical(QByteArray& line, qint64& number) {
    if (!peekPhysical()) return false;
    line = std::move(pending_);
    // A moved-from array has no defined content, so it is set to empty.
    pending_ = QByteArray();
    number = pendingLine_;
    hasPending_ = false;
    return true;
}

// Joins physical lines into one property line. `number` stays that of the first physical line, so
// messages point to where the property begins. Joining is done on bytes, so a character cut by a
// fold is whole again before decoding.
bool VCardReader::logical(QByteArray& line, qint64& number) {
    do {
        if (!physical(line, number)) return false;
    } while (line.trimmed().isEmpty());
    const auto tooLong = [&] {
        fail(number, QStringLiteral("1行が長すぎます（%1バイトまで）").arg(lim::LINE_BYTES));
    };
    // Folded lines go on after a space or a tab.
    while (peekPhysical() && !pending_.isEmpty() && (pending_[0] == ' ' || pending_[0] == '\t')) {
        // Checked before appending, so the joined line can't grow past the limit however many
        // short pieces follow.
        if (static_cast<std::size_t>(line.size() + pending_.size()) > lim::LINE_BYTES) tooLong();
        // Only the one fold character is dropped; a second space belongs to the value.
        line.append(pending_.constData() + 1, pending_.size() - 1);
        hasPending_ = false;
    }
    // A quoted-printable value goes on after a line that ends in "=".
    const qsizetype colon = line.indexOf(':');
    // Only the part before the colon is searched, so a value that merely mentions the word doesn't
    // swallow the next line.
    if (colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE")) {
        // At the end of the file the last "=" stays on the line, and decodeQuotedPrintable() drops
        // it.
        while (line.endsWith('=') && peekPhysical()) {
            if (static_cast<std::size_t>(line.size() + pending_.size()) > lim::LINE_BYTES)
                tooLong();
            line.chop(1);
            line.append(pending_);
            hasPending_ = false;
        }
    }
    return true;
}

// Splits at the first colon outside quotes, so a quoted parameter may hold colons and semicolons.
VCardReader::Property VCardReader::parse(const QByteArray& line, qint64 number) const {
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && line[i] == ':') {
            colon = i;
            break;
        }
    }
    if (colon < 0) fail(number, QStringLiteral("項目と値を区切る「:」がありません"));
    Property p;
    p.value = line.mid(colon + 1);
    QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.takeFirst().trimmed();
    // The last dot counts, so "A.B.TEL" has the group "A.B" and the name "TEL".
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {  // "item1.TEL"
        p.group = name.left(dot).toUpper();
        name = name.mid(dot + 1);
    }
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isNameByte))
        fail(number, QStringLiteral("項目名が正しくありません"));
    p.name = name.toUpper();
    for (const QByteArray& param : head) {
        // The first "=" separates key and value; later ones, such as the padding of base64, stay
        // in the value.
        const qsizetype eq = param.indexOf('=');
        // A parameter without "=" gets an empty key and is read as an encoding or, failing that,
        // as a type.
        const QByteArray key = (eq < 0 ? QByteArray() : param.left(eq).trimmed().toUpper());
        const QByteArray value = unquote(eq < 0 ? param : param.mid(eq + 1));
        const QByteArray upper = value.toUpper();
        if (key.isEmpty() || key == "ENCODING") {
            if (upper == "QUOTED-PRINTABLE")
                p.quotedPrintable = true;
            else if (upper == "BASE64" || upper == "B")
                p.binary = true;
            else if (key.isEmpty())
                p.types << upper;  // "TEL;CELL" of version 2.1
        } else if (key == "CHARSET") {
            p.charset = value;
        } else if (key == "TYPE") {
            for (const QByteArray& t : upper.split(',')) p.types << unquote(t);
        } else if (key == "X-LINE-END") {
            for (const QByteArray& e : upper.split(',')) p.lineEnds << unquote(e);
        } else if (key == "X-EXACT") {
            // Not the upper-case copy: base64 tells upper from lower case.
            p.exact = value;
        }
    }
    return p;
}

// Undoes quoted-printable first, then the character set. A named charset is binding: if the bytes
// don't fit it, the card fails and no other encoding is tried.
QString VCardReader::decode(const Property& p, qint64 number) {
    const QByteArray bytes = p.quotedPrintable ? decodeQuotedPrintable(p.value) : p.value;
    if (!p.charset.isEmpty()) {
        std::unique_ptr<TextDecoder> d = TextDecoder::forCharset(p.charset);
        if (!d)
            fail(number, QStringLiteral("文字コード「%1」は扱えません")
                             .arg(QString::fromLatin1(p.charset.left(40))));
        if (std::optional<QString> text = d->decode(bytes)) return *text;
        fail(number, QStringLiteral("文字コード「%1」として読めない文字があります")
                         .arg(QString::fromLatin1(p.charset.left(40))));
    }
    // Without a charset: UTF-8 where the bytes are that, else the Shift_JIS of older phones.
    if (std::optional<QString> text = utf8_->decode(bytes)) return *text;
    if (cp932_)
        if (std::optional<QString> text = cp932_->decode(bytes)) return *text;
    fail(number,
         QStringLiteral("文字コードを判別できません（UTF-8 でも Shift_JIS でもありません）"));
}

void VCardReader::skipBinaryLines(Card& card) {
    // Version 2.1 writes base64 on lines of their own, ended by an empty line.
    while (peekPhysical()) {
        // Base64 has no colon, so this line is the next property. It stays in the lookahead for
        // logical().
        if (pending_.contains(':')) return;
        // Counted here because next() sees only the lines that logical() returns.
        card.bytes += static_cast<std::size_t>(pending_.size());
        if (card.bytes > lim::CARD_BYTES)
            fail(pendingLine_,
                 QStringLiteral("1件の vCard が大きすぎます（%1バイトまで）").arg(lim::CARD_BYTES));
        const bool blank = pending_.trimmed().isEmpty();
        hasPending_ = false;
        if (blank) return;
    }
}

// Sorts one property of the outermost card into `card`. Properties that aren't wanted return
// before decode(), so unreadable text in them doesn't stop the import.
void VCardReader::take(Card& card, const Property& p, qint64 number) {
    const QByteArray& n = p.name;
    if (n == "VERSION") {
        // Holds for the properties after it, as each is unescaped when it arrives.
        card.v21 = p.value.trimmed() == "2.1";
        return;
    }
    // Japanese phones write the reading of the name as a sound of type X-IRMC-N.
    const bool reading = n == "SOUND" && p.types.contains("X-IRMC-N");
    if (p.binary || n == "PHOTO" || n == "LOGO" || (n == "SOUND" && !reading) || n == "KEY") {
        if (p.binary) skipBinaryLines(card);
        return;
    }
    if (n == "UID") {
        // Kept as written, so that an export gives back the same bytes.
        if (card.uid.isEmpty()) card.uid = decode(p, number).trimmed();
        return;
    }
    static const QList<QByteArray> wanted = {"FN",
                                             "N",
                                             "TEL",
                                             "EMAIL",
                                             "ADR",
                                             "ORG",
                                             "TITLE",
                                             "URL",
                                             "BDAY",
                                             "NOTE",
                                             "NICKNAME",
                                             "SORT-STRING",
                                             "X-PHONETIC-LAST-NAME",
                                             "X-PHONETIC-FIRST-NAME",
                                             "X-PHONETIC-MIDDLE-NAME",
                                             "SOUND",
                                             "X-ABLABEL",
                                             "CATEGORIES"};
    if (!wanted.contains(n)) return;
    const Escapes esc{card.v21, p.lineEnds};
    // Decoded before the escapes are undone: in Shift_JIS the second byte of a character may be
    // 0x5C, the backslash, as in 表.
    const QString raw = decode(p, number);
    const bool structured = n == "N" || n == "ADR" || n == "ORG" || n == "SOUND";
    const QStringList parts = unescapeValue(raw, esc, structured);
    // An unstructured value comes back as a single part.
    QString text = structured ? QString() : parts.value(0);
    // This program's own export keeps there what the plain value could not hold.
    if (!structured && !p.exact.isEmpty()) {
        const QByteArray exact = QByteArray::fromBase64(p.exact);
        // If the bytes aren't UTF-8, the text of the plain value stays.
        if (isUtf8(exact)) text = QString::fromUtf8(exact);
    }
    const auto line = [&](const QString& label, const QString& type, const QString& value) {
        card.lines.push_back(MemoLine{label, type, value, p.group});
    };
    if (n == "FN") {
        if (card.fn.isEmpty()) card.fn = text;
    } else if (n == "N") {
        // Only the first N with any components is used; next() needs it when FN is blank.
        if (card.n.isEmpty()) card.n = parts;
    } else if (n == "TEL") {
        QString tel = text;
        if (tel.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) tel = tel.mid(4);
        if (!card.hasPhone) {
            card.hasPhone = true;
            card.phone = tel;
        } else {
            line(QStringLiteral("電話"), typeLabel(p.types), tel);
        }
    } else if (n == "NOTE") {
        if (!card.hasNote) {
            card.hasNote = true;
            card.note = text;
        } else {
            line(QStringLiteral("メモ"), {}, text);
        }
    } else if (n == "EMAIL") {
        line(QStringLiteral("メール"), typeLabel(p.types), text);
    } else if (n == "ADR") {
        // post box; extended; street; locality; region; postal code; country
        QString code = parts.value(5).trimmed();
        if (!code.isEmpty()) code = QStringLiteral("〒") + code;
        const QString where = joinNonEmpty({code, parts.value(6), parts.value(4), parts.value(3),
                                            parts.value(2), parts.value(1), parts.value(0)},
                                           QStringLiteral(" "));
        if (!where.isEmpty()) line(QStringLiteral("住所"), typeLabel(p.types), where);
    } else if (n == "ORG") {
        const QString org = joinNonEmpty(parts, QStringLiteral(" "));
        if (!org.isEmpty()) line(QStringLiteral("所属"), {}, org);
    } else if (n == "TITLE") {
        line(QStringLiteral("役職"), {}, text);
    } else if (n == "URL") {
        line(QStringLiteral("URL"), {}, text);
    } else if (n == "BDAY") {
        line(QStringLiteral("誕生日"), {}, text);
    } else if (n == "NICKNAME") {
        line(QStringLiteral("愛称"), {}, text);
    } else if (n == "SORT-STRING") {
        card.readingSort = text;
    } else if (n == "X-PHONETIC-LAST-NAME") {
        card.readingLast = text;
    } else if (n == "X-PHONETIC-FIRST-NAME") {
        card.readingFirst = text;
    } else if (n == "X-PHONETIC-MIDDLE-NAME") {
        card.readingMiddle = text;
    } else if (n == "SOUND") {
        if (card.readingIrmc.isEmpty()) card.readingIrmc = joinNonEmpty(parts, QStringLiteral(" "));
    } else if (n == "X-ABLABEL") {
        // A later label for the same group replaces the earlier one. Without a group there is no
        // line to attach it to.
        if (!p.group.isEmpty()) card.labels.insert(p.group, abLabel(text));
    } else if (n == "CATEGORIES") {
        if (!text.trimmed().isEmpty()) line(QStringLiteral("分類"), {}, text.trimmed());
    }
}

// Returns false only when nothing but blank lines is left. `out` is written after END:VCARD, so a
// card that fails leaves it untouched.
bool VCardReader::next(Person& out) {
    QByteArray line;
    qint64 number = 0;
    if (!logical(line, number)) return false;
    if (line.trimmed().toUpper() != "BEGIN:VCARD")
        fail(number, QStringLiteral("vCard の始まり（BEGIN:VCARD）がありません"));
    // Kept for entryLine() and for the message about a missing END, which points to the start of
    // the card.
    cardLine_ = number;
    Card card;
    for (;;) {
        if (!logical(line, number))
            fail(cardLine_,
                 QStringLiteral("vCard の終わり（END:VCARD）がないままファイルが終わっています"));
        card.bytes += static_cast<std::size_t>(line.size());
        if (card.bytes > lim::CARD_BYTES)
            fail(number,
                 QStringLiteral("1件の vCard が大きすぎます（%1バイトまで）").arg(lim::CARD_BYTES));
        // Every logical line after BEGIN counts, those of nested cards and END included.
        if (++card.properties > lim::CARD_PROPERTIES)
            fail(number, QStringLiteral("1件の vCard の項目が多すぎます（%1個まで）")
                             .arg(lim::CARD_PROPERTIES));
        const Property p = parse(line, number);
        const QByteArray value = p.value.trimmed().toUpper();
        if (p.name == "BEGIN" && value == "VCARD") {
            if (++card.depth > lim::CARD_NESTING)
                fail(number, QStringLiteral("vCard の入れ子が深すぎます"));
            continue;
        }
        if (p.name == "END" && value == "VCARD") {
            // Depth starts at 1: a nested BEGIN makes it 2, its END 1 again, and the END of the
            // card itself 0.
            if (--card.depth == 0) break;
            continue;
        }
        // Lines of nested cards have still been parsed, which is how their END is found, but their
        // content is dropped.
        if (card.depth == 1) take(card, p, number);
    }

    // "N:山田;太郎;;;" gives "山田 太郎"; components after the third are not used.
    out.name =
        card.fn.trimmed().isEmpty()
            ? joinNonEmpty({card.n.value(0), card.n.value(1), card.n.value(2)}, QStringLiteral(" "))
            : card.fn;
    out.phone = card.phone;
    cardUid_ = card.uid;
    QStringList memo;
    if (card.hasNote) memo << card.note;
    QString reading = card.readingSort.trimmed();
    if (reading.isEmpty())
        reading = joinNonEmpty({card.readingLast, card.readingMiddle, card.readingFirst},
                               QStringLiteral(" "));
    if (reading.isEmpty()) reading = card.readingIrmc;
    if (!reading.isEmpty()) memo << labelled(QStringLiteral("ふりがな"), {}, reading);
    for (const MemoLine& l : card.lines) {
        // Looked up only now because X-ABLabel may follow its line. Lines without a group find
        // nothing, as no label is stored under an empty group.
        const QString label = card.labels.value(l.group);
        memo << labelled(l.label, label.isEmpty() ? l.type : label, l.value);
    }
    // Memo lines end in CR LF, as typed ones do.
    out.memo = memo.join(QStringLiteral("\r\n"));
    return true;
}

}  // namespace adr
