/*
 * Gives the exchange tests a data file without entries, ways to fill it and read it back, and
 * sample entries. The fixture's helpers open a connection for the length of one call, so the
 * fixture itself holds none while a test runs the program as another process.
 */
#include "exchange_fixture.h"

#include <QFile>

#include "base/globals.h"
#include "store/person_batch.h"

namespace adr::test {

// The order matters: the DELETE needs the table that createDatabase makes.
void ExchangeTest::SetUp() {
    ProgramTest::SetUp();
    createDatabase();
    sql(QStringLiteral("DELETE FROM 個人2"));
}

Connection ExchangeTest::open() const { return Connection::open(DB_CONNECT); }

std::vector<Person> ExchangeTest::stored() const {
    Connection db = open();
    PersonCursor cursor(db);
    std::vector<Person> out;
    // One Person serves for every row; push_back copies it before the next row overwrites its
    // fields.
    Person p;
    while (cursor.next(p.name, p.phone, p.memo)) out.push_back(p);
    return out;
}

void ExchangeTest::put(const Person& p) {
    Connection db = open();
    PersonBatch batch(db);
    batch.insert(p.name, p.phone, p.memo);
}

QString ExchangeTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Leaving the function closes f and flushes its buffer, so the caller gets the path of a
    // complete file.
    return f.fileName();
}

QString exchangeData(const QString& name) {
    // The macro has to expand to a string literal, as it is joined with "/" at compile time.
    return QStringLiteral(ADR_EXCHANGE_DATA_DIR "/") + name;
}

// An error thrown by the reader passes through, and the rows read until then are dropped.
std::vector<Person> readAll(PersonReader& reader) {
    std::vector<Person> out;
    Person p;
    while (reader.next(p)) out.push_back(p);
    return out;
}

const std::vector<Person>& awkwardEntries() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const std::vector<Person> entries = {
        {QStringLiteral("改行CRLF"), QStringLiteral("03-1111"),
         QStringLiteral("一行目\r\n二行目\r\n")},
        {QStringLiteral("改行LF"), {}, QStringLiteral("a\nb\n\nc")},
        {QStringLiteral("改行CRだけ"), QStringLiteral("x"), QStringLiteral("a\rb")},
        {QStringLiteral("改行混在"), QStringLiteral("y"), QStringLiteral("\r\nmix\nend\r")},
        {QStringLiteral("O'Brien|bar"), QStringLiteral("'quote"), QStringLiteral("a|b'c")},
        {QStringLiteral("=1+2"), QStringLiteral("+81 90 1234"), QStringLiteral("-minus")},
        {QStringLiteral("'=not a formula"), QStringLiteral("''@x"), QStringLiteral("@home")},
        {QStringLiteral("カンマ,と\"引用符\""), QStringLiteral("1;2\\3"),
         QStringLiteral("a,b;c\\d\te")},
        {QStringLiteral("空白"), QStringLiteral("  両端  "), QStringLiteral("  両端  ")},
        {QStringLiteral("絵文字😀𠮷"), QStringLiteral("ｶﾅ"), QString(400, QChar(u'長'))},
        {QStringLiteral("ﾊﾝｶｸ"), QStringLiteral("'"), QStringLiteral("'")},
        {QStringLiteral("山田;太郎"), QStringLiteral("03;04"), QStringLiteral("a;b\r\nc")},
        {QStringLiteral("制御文字"), QStringLiteral("\u001b"),
         QStringLiteral("a\u0001\u001a\u007f\u0080b\r")},
    };
    return entries;
}

}  // namespace adr::test
