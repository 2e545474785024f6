#include "exchange_fixture.h"

#include <QFile>

#include "base/globals.h"
#include "store/person_batch.h"

namespace adr::test {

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
    return f.fileName();
}

QString exchangeData(const QString& name) {
    return QStringLiteral(ADR_EXCHANGE_DATA_DIR "/") + name;
}

std::vector<Person> readAll(PersonReader& reader) {
    std::vector<Person> out;
    Person p;
    while (reader.next(p)) out.push_back(p);
    return out;
}

}  // namespace adr::test
