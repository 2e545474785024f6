/*
 * Reads entries from a CSV or tab-separated file, one Person per call of next(). The constructor
 * scans ahead to settle encoding and separator, rewinds, and maps the header's names to columns;
 * next() then takes one record and picks those columns. Records are split as raw bytes and decoded
 * field by field afterwards. That works because in UTF-8 and CP932 no byte of a multi-byte
 * character equals a quote, comma, tab, CR or LF. Errors are thrown with a line number, and
 * reading does not resume in the middle of a record.
 */
#include "exchange/csv_reader.h"

#include <QStringList>

#include "exchange/exchange_error.h"
#include "exchange/exchange_limits.h"
#include "exchange/formula_guard.h"
#include "exchange/text_decode.h"

namespace adr {

namespace lim = exchange_limits;

namespace {

enum class Column { None, Name, Phone, Memo };

// The whole header must match, apart from case and outer white space: " Phone " is found, "phone
// 2" is not.
Column columnOf(QString header) {
    header = header.trimmed().toLower();
    header.remove(QChar(0xFEFF));
    static const QStringList names = {QStringLiteral("名前"),     QStringLiteral("氏名"),
                                      QStringLiteral("name"),     QStringLiteral("full name"),
                                      QStringLiteral("fullname"), QStringLiteral("display name")};
    static const QStringList phones = {
        QStringLiteral("電話"),          QStringLiteral("電話番号"),
        QStringLiteral("phone"),         QStringLiteral("phone number"),
        QStringLiteral("telephone"),     QStringLiteral("tel"),
        QStringLiteral("mobile"),        QStringLiteral("mobile phone"),
        QStringLiteral("home phone"),    QStringLiteral("business phone"),
        QStringLiteral("primary phone"), QStringLiteral("phone 1 - value")};
    static const QStringList memos = {QStringLiteral("内容"),     QStringLiteral("メモ"),
                                      QStringLiteral("備考"),     QStringLiteral("notes"),
                                      QStringLiteral("note"),     QStringLiteral("memo"),
                                      QStringLiteral("comments"), QStringLiteral("comment")};
    if (names.contains(header)) return Column::Name;
    if (phones.contains(header)) return Column::Phone;
    if (memos.contains(header)) return Column::Memo;
    return Column::None;
}

}  // namespace

CsvReader::CsvReader(const QString& path, CsvEncoding encoding) : src_(path) {
    // One pass ahead: the mark, the separator of the first row and, unless the
    // encoding is given, whether the whole file is UTF-8.
    bool bom = false;
    {
        const char* data = nullptr;
        std::size_t size = 0;
        Utf8Check check;
        bool first = true, firstLineDone = false, quoted = false;
        qint64 commas = 0, tabs = 0;
        while (src_.readBlock(data, size)) {
            if (first) {
                bom = size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF';
                first = false;
            }
            for (std::size_t i = 0; i < size && !firstLineDone; ++i) {
                const char c = data[i];
                // A doubled quote flips the state twice and so leaves it unchanged. Separators and
                // line breaks inside quotes do not count.
                if (c == '"') quoted = !quoted;
                if (quoted) continue;
                if (c == ',') ++commas;
                if (c == '\t') ++tabs;
                if (c == '\n' || c == '\r') firstLineDone = true;
            }
            // Auto without a mark has to look at the whole file, because the first bytes that are
            // not UTF-8 may come late. Otherwise the scan ends with the first row.
            if (encoding == CsvEncoding::Auto && !bom)
                check.feed(data, size);
            else if (firstLineDone)
                break;
        }
        // Two tabs and no comma give a tab; a tie, also at zero for a single column, gives a
        // comma.
        delimiter_ = tabs > commas ? '\t' : ',';
        utf8_ = encoding == CsvEncoding::Utf8 ||
                (encoding == CsvEncoding::Auto && (bom || check.finish()));
    }
    // Also sets the line count back to 1.
    src_.rewind();
    if (bom) {
        // Takes the three bytes of the mark, which would otherwise stick to the first header name
        // and spoil a quoted one.
        src_.get();
        src_.get();
        src_.get();
    }
    decoder_ = utf8_ ? TextDecoder::utf8() : TextDecoder::cp932();
    if (!decoder_) fail(0, QStringLiteral("文字コード（Shift_JIS）を扱えません"));

    std::vector<QByteArray> header;
    if (!record(header)) return;  // an empty file holds no entries
    columns_ = static_cast<qsizetype>(header.size());
    for (std::size_t i = 0; i < header.size(); ++i) {
        const int at = static_cast<int>(i);
        switch (columnOf(text(header[i]))) {
            case Column::Name:
                // The first matching column wins: with both "電話" and "mobile", the phone is read
                // from whichever stands further left.
                if (nameColumn_ < 0) nameColumn_ = at;
                break;
            case Column::Phone:
                if (phoneColumn_ < 0) phoneColumn_ = at;
                break;
            case Column::Memo:
                if (memoColumn_ < 0) memoColumn_ = at;
                break;
            case Column::None: break;
        }
    }
    // The name is the one required column; a missing phone or memo column leaves that value empty.
    if (nameColumn_ < 0)
        fail(recordLine_, QStringLiteral("見出しの行に名前の列（名前 または Name）がありません"));
}

CsvReader::~CsvReader() = default;

// Always throws; text() relies on it, having no return after the call.
void CsvReader::fail(qint64 line, const QString& reason) const {
    throw ExchangeError(src_.path(), line, reason);
}

QString CsvReader::text(const QByteArray& bytes) const {
    if (std::optional<QString> t = decoder_->decode(bytes)) return *t;
    fail(recordLine_, utf8_ ? QStringLiteral("UTF-8 として読めない文字があります")
                            : QStringLiteral("Shift_JIS として読めない文字があります"));
}

bool CsvReader::record(std::vector<QByteArray>& fields) {
    fields.clear();
    // Empty lines between rows are skipped.
    for (;;) {
        const int c = src_.peek();
        if (c == -1) return false;
        if (c != '\r' && c != '\n') break;
        src_.get();
        // CR LF counts once: the CR is passed over uncounted when an LF follows, and the LF is
        // counted on the next turn.
        if (c == '\n' || src_.peek() != '\n') src_.countLine();
    }
    recordLine_ = src_.lineNumber();
    std::size_t bytes = 0;
    QByteArray cur;
    const auto add = [&](char ch) {
        // The limit covers the values of the whole record, without separators and enclosing
        // quotes.
        if (++bytes > lim::RECORD_BYTES)
            fail(
                recordLine_,
                QStringLiteral("1行のデータが大きすぎます（%1バイトまで）").arg(lim::RECORD_BYTES));
        cur.append(ch);
    };
    const auto endField = [&] {
        if (static_cast<int>(fields.size()) >= lim::RECORD_FIELDS)
            fail(recordLine_, QStringLiteral("列が多すぎます（%1列まで）").arg(lim::RECORD_FIELDS));
        fields.push_back(std::move(cur));
        cur = QByteArray();
    };
    for (;;) {
        int c = src_.get();
        if (c == '"') {
            // Kept for the error below: a quote left open swallows the rest of the file, and the
            // line where it began helps more than the last one.
            const qint64 opened = src_.lineNumber();
            for (;;) {
                c = src_.get();
                if (c == -1)
                    fail(opened,
                         QStringLiteral("引用符（\"）が閉じられないままファイルが終わっています"));
                if (c == '"') {
                    // A doubled quote stands for one: "a""b" gives a"b. The second is taken here
                    // and `c`, still a quote, is added below.
                    if (src_.peek() != '"') break;
                    src_.get();
                }
                // Line breaks inside quotes belong to the value but still count as lines of the
                // file.
                if (c == '\n' || (c == '\r' && src_.peek() != '\n')) src_.countLine();
                add(static_cast<char>(c));
            }
            c = src_.get();
            if (c != delimiter_ && c != '\r' && c != '\n' && c != -1)
                fail(src_.lineNumber(),
                     QStringLiteral("引用符（\"）で囲んだ値のあとに余分な文字があります"));
        } else {
            while (c != delimiter_ && c != '\r' && c != '\n' && c != -1) {
                add(static_cast<char>(c));
                c = src_.get();
            }
        }
        // Runs for the last field too, so "a,b," gives three fields, the third empty.
        endField();
        if (c == delimiter_) continue;
        if (c == '\r' && src_.peek() == '\n') src_.get();
        // A last row that ends with the file has no line break to count.
        if (c != -1) src_.countLine();
        return true;
    }
}

bool CsvReader::next(Person& out) {
    // After an empty file columns_ is 0, and there is nothing to read.
    if (columns_ == 0 || !record(fields_)) return false;
    if (static_cast<qsizetype>(fields_.size()) != columns_)
        fail(recordLine_, QStringLiteral("列の数が見出しと合いません（見出しは%1列、この行は%2列）")
                              .arg(columns_)
                              .arg(fields_.size()));
    const auto column = [&](int at) {
        // Decoding comes after the split, so a column that is not imported cannot fail on its
        // characters.
        return at < 0 ? QString() : unguardFormula(text(fields_[static_cast<std::size_t>(at)]));
    };
    out.name = column(nameColumn_);
    out.phone = column(phoneColumn_);
    out.memo = column(memoColumn_);
    return true;
}

}  // namespace adr
