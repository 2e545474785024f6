/*
 * Converts between a vCard body and the three texts of an entry (name, phone, memo), and hashes
 * those texts so that changes can be found. Reading unfolds the body, takes the texts from the
 * first matching lines and keeps nearly all lines as one string. Writing walks those kept lines
 * again, replaces the values it understands and passes the others through. Both directions must
 * agree on which line is the first of its kind, and on the text parameters that one writes and the
 * other decodes.
 */
#include "sync/sync_card.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>

#include "exchange/vcard_text.h"
#include "exchange/vcard_writer.h"

namespace adr {

namespace {

// One logical line split at the first colon outside quotes.
struct Line {
    QString head;  // group, name and parameters
    QString name;  // upper case, without group
    QString value;
};

// `item1.TEL;TYPE="a:b":123` gives the head `item1.TEL;TYPE="a:b"`, the name `TEL` and the value
// `123`: the colon inside the quotes does not count. Without a colon the whole text is the head
// and the value is empty.
Line split(const QString& text) {
    Line l;
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') quoted = !quoted;
        if (!quoted && text[i] == u':') {
            colon = i;
            break;
        }
    }
    l.head = colon < 0 ? text : text.left(colon);
    l.value = colon < 0 ? QString() : text.mid(colon + 1);
    QString name = l.head.section(u';', 0, 0).trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) name = name.mid(dot + 1);
    l.name = name.toUpper();
    return l;
}

// The parameters that say how this program wrote a text: the kind of every line
// break, and the whole text where control characters were left out.
struct TextParams {
    QList<QByteArray> lineEnds;
    QByteArray exact;
};

bool isTextParam(const QString& param) {
    const QString p = param.trimmed();
    return p.startsWith(QLatin1String("X-LINE-END="), Qt::CaseInsensitive) ||
           p.startsWith(QLatin1String("X-EXACT="), Qt::CaseInsensitive);
}

QByteArray unquoted(QByteArray v) {
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
    return v;
}

TextParams textParams(const QString& head) {
    TextParams t;
    const QStringList parts = head.split(u';');
    // Part 0 is the property name, so the parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = p.left(eq).toUpper();
        // Cut at the first `=`, so the padding at the end of a Base64 value stays in it. Only the
        // line end kinds are put in upper case below; Base64 depends on case.
        const QByteArray value = p.mid(eq + 1).toUtf8();
        if (key == QLatin1String("X-LINE-END")) {
            for (const QByteArray& e : value.toUpper().split(',')) t.lineEnds << unquoted(e);
        } else if (key == QLatin1String("X-EXACT")) {
            t.exact = unquoted(value);
        }
    }
    return t;
}

// Without X-LINE-END every break of a value is CR LF, as the memos here keep them.
QString text(const Line& l) {
    const TextParams t = textParams(l.head);
    QString value = unescapeValue(l.value, Escapes{false, t.lineEnds}, false).value(0);
    if (!t.exact.isEmpty()) {
        const QByteArray exact = QByteArray::fromBase64(t.exact);
        const QString decoded = QString::fromUtf8(exact);
        // Bytes that are not valid UTF-8 do not survive the round trip; the unescaped value then
        // stands.
        if (decoded.toUtf8() == exact) value = decoded;
    }
    return value;
}

QStringList components(const Line& l) { return unescapeValue(l.value, Escapes{false, {}}, true); }

// The head without the text parameters, which the new value decides.
QString bareHead(const QString& head) {
    QStringList kept;
    for (const QString& p : head.split(u';'))
        if (!isTextParam(p)) kept << p;
    return kept.join(u';');
}

// Old text parameters go first, since they describe the text being replaced. `suffix` is added
// after the escaping, so its semicolons stay separators: the name `A` with `;;;;` becomes
// `N:A;;;;`, one filled component and four empty ones.
QString withValue(const QString& head, const QString& value, const QString& suffix = {}) {
    const VCardValue v = vcardValue(value);
    QString h = bareHead(head);
    if (!v.lineEnds.isEmpty()) h += QLatin1String(";X-LINE-END=") + QString::fromLatin1(v.lineEnds);
    if (v.dropped) h += QLatin1String(";X-EXACT=") + QString::fromLatin1(value.toUtf8().toBase64());
    return h + u':' + v.text + suffix;
}

QString joinNonEmpty(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(u' ');
}

// Undoes line folding: a line that starts with a space or tab continues the one before, less that
// one character. `NOTE:ab` followed by a line of two spaces and `c` becomes `NOTE:ab c`. Line ends
// may be LF or CR LF, and blank lines are dropped.
QStringList unfold(const QByteArray& body) {
    QStringList lines;
    const QString all = QString::fromUtf8(body);
    for (QString physical : all.split(u'\n')) {
        if (physical.endsWith(u'\r')) physical.chop(1);
        if (!lines.isEmpty() && !physical.isEmpty() &&
            (physical[0] == u' ' || physical[0] == u'\t'))
            lines.back() += physical.mid(1);
        else if (!physical.trimmed().isEmpty())
            lines << physical;
    }
    return lines;
}

}  // namespace

std::optional<ServerCard> readServerCard(const QByteArray& body) {
    const QStringList lines = unfold(body);
    if (lines.size() < 2 || split(lines.front()).name != QLatin1String("BEGIN") ||
        split(lines.back()).name != QLatin1String("END"))
        return std::nullopt;
    ServerCard card;
    QStringList kept;
    QStringList n;
    QString org, email;
    bool hasTel = false, hasNote = false;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const Line l = split(lines[i]);
        if (l.name == QLatin1String("UID")) {
            card.uid = l.value.trimmed();
            continue;
        }
        // UID and REV stay out of the kept lines because writeServerCard() writes its own.
        if (l.name == QLatin1String("REV")) continue;
        kept << lines[i];
        if (l.name == QLatin1String("FN") && card.fn.isEmpty()) {
            card.fn = text(l);
        } else if (l.name == QLatin1String("N") && n.isEmpty()) {
            n = components(l);
        } else if (l.name == QLatin1String("TEL") && !hasTel) {
            // A flag, not a test for an empty phone: an empty first TEL still counts as the first,
            // which is the line writeServerCard() replaces.
            hasTel = true;
            card.phone = text(l);
            if (card.phone.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                card.phone = card.phone.mid(4);
        } else if (l.name == QLatin1String("NOTE") && !hasNote) {
            hasNote = true;
            card.memo = text(l);
        } else if (l.name == QLatin1String("ORG") && org.isEmpty()) {
            org = joinNonEmpty(components(l));
        } else if (l.name == QLatin1String("EMAIL") && email.isEmpty()) {
            email = text(l).trimmed();
        }
    }
    card.lines = kept.join(QLatin1String("\r\n"));
    // Only `name` falls back to other properties; `fn` stays as sent, so that a made-up name is
    // not mistaken for the card's FN.
    card.name = card.fn.trimmed();
    if (card.name.isEmpty()) card.name = joinNonEmpty({n.value(0), n.value(1), n.value(2)});
    if (card.name.isEmpty()) card.name = org;
    if (card.name.isEmpty()) card.name = email;
    if (card.name.isEmpty()) card.name = QStringLiteral("(名前なし)");
    return card;
}

QByteArray writeServerCard(const QString& uid, const QString& fn, const QString& phone,
                           const QString& memo, const QString& kept) {
    QStringList lines;
    bool fnDone = false, telDone = false, noteDone = false, fnChanged = false;
    QString oldFn;
    const QStringList keptLines =
        kept.isEmpty() ? QStringList() : kept.split(QLatin1String("\r\n"));
    // A pass of its own, because N may stand before FN and whether N is rewritten depends on the
    // old FN.
    for (const QString& k : keptLines) {
        const Line l = split(k);
        if (l.name == QLatin1String("FN") && oldFn.isEmpty()) oldFn = text(l);
    }
    fnChanged = keptLines.isEmpty() || oldFn != fn;
    bool nDone = false;
    for (const QString& k : keptLines) {
        const Line l = split(k);
        if (l.name == QLatin1String("FN") && !fnDone) {
            fnDone = true;
            lines << withValue(l.head, fn);
        } else if (l.name == QLatin1String("N") && !nDone) {
            nDone = true;
            // An unchanged name keeps its N line, and with it the split into family and given
            // name, which `fn` alone cannot restore.
            lines << (fnChanged ? withValue(QStringLiteral("N"), fn, QStringLiteral(";;;;")) : k);
        } else if (l.name == QLatin1String("TEL") && !telDone) {
            telDone = true;
            // An empty phone drops this line; later TEL lines are passed through.
            if (phone.isEmpty()) continue;
            // readServerCard() took the `tel:` off, so it is put back where the line had it.
            const bool uri = l.value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive);
            lines << withValue(l.head, uri ? QStringLiteral("tel:") + phone : phone);
        } else if (l.name == QLatin1String("NOTE") && !noteDone) {
            noteDone = true;
            if (!memo.isEmpty()) lines << withValue(l.head, memo);
        } else {
            lines << k;
        }
    }
    if (keptLines.isEmpty()) lines << QStringLiteral("VERSION:4.0");
    if (!fnDone) lines << withValue(QStringLiteral("FN"), fn);
    if (!nDone && fnChanged) lines << withValue(QStringLiteral("N"), fn, QStringLiteral(";;;;"));
    if (!telDone && !phone.isEmpty()) lines << withValue(QStringLiteral("TEL;VALUE=text"), phone);
    if (!noteDone && !memo.isEmpty()) lines << withValue(QStringLiteral("NOTE"), memo);

    QByteArray out("BEGIN:VCARD\r\n");
    bool idDone = false;
    // vCard 4.0 wants VERSION directly after BEGIN, so UID and REV follow it. Kept lines without a
    // VERSION get them at the end.
    const auto identity = [&] {
        appendFolded("UID:" + uid.toUtf8(), out);
        appendFolded("REV:" + QDateTime::currentDateTimeUtc()
                                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                                  .toLatin1(),
                     out);
        idDone = true;
    };
    for (const QString& l : lines) {
        appendFolded(l.toUtf8(), out);
        if (!idDone && split(l).name == QLatin1String("VERSION")) identity();
    }
    if (!idDone) identity();
    out.append("END:VCARD\r\n");
    return out;
}

// The two zero bytes after each text mark where it ends: without them `ab`, `c` and `a`, `bc`
// would hash alike. Digests are stored between syncs, so a change to the order, the encoding or
// the separator makes entries look edited at the next sync.
QString entryDigest(const QString& name, const QString& phone, const QString& memo) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    const auto add = [&h](const QString& s) {
        h.addData(QByteArrayView(reinterpret_cast<const char*>(s.utf16()), s.size() * 2));
        h.addData(QByteArrayView("\0\0", 2));
    };
    add(name);
    add(phone);
    add(memo);
    return QString::fromLatin1(h.result().toBase64());
}

}  // namespace adr
