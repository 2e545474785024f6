// The exported cards as other programs read them: Debian's khard (an address
// book that keeps one file a card) and python3-vobject. Both see plain text:
// every line break one "\n", no control character, no stray backslash.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "exchange/export_file.h"
#include "exchange/vcard_text.h"
#include "exchange_fixture.h"

namespace adr::test {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// What a reader of plain text sees of a text this program keeps.
QString plain(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += u'\n';
        } else if (c == u'\n' || !isControlCharacter(c)) {
            out += c;
        }
    }
    return out;
}

class OtherReaders : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        for (const Person& p : awkwardEntries()) put(p);
        file = path(QStringLiteral("all.vcf"));
        Connection db = open();
        ASSERT_EQ(exportPersons(db, file, ExportOptions{ExchangeFormat::VCard, false}),
                  static_cast<qint64>(awkwardEntries().size()));
    }

    // Runs a helper script of this folder; its JSON answer, one object a card.
    QJsonArray run(const char* script, QStringList args) {
        QProcess p;
        args.prepend(QStringLiteral(ADR_EXCHANGE_TEST_DIR "/") + QLatin1String(script));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        p.setProcessEnvironment(env);
        p.start(kPython, args);
        p.closeWriteChannel();  // nothing may wait for an answer
        if (!p.waitForFinished(120000)) {
            ADD_FAILURE() << script << " did not end";
            return {};
        }
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 0) << script << ": " << err.toStdString();
        QJsonParseError parsed{};
        const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parsed);
        EXPECT_EQ(parsed.error, QJsonParseError::NoError) << script << ": " << err.toStdString();
        return doc.array();
    }

    // The entries in the order of the export (the name order).
    std::vector<Person> exported() const { return stored(); }

    QString file;
};

// A text the reader gave: none for an empty one, else the plain text.
void expectText(const QJsonValue& got, const QString& text, const QString& name) {
    if (text.isEmpty())
        EXPECT_TRUE(got.isNull()) << name.toStdString() << ": " << got.toString().toStdString();
    else
        EXPECT_EQ(got.toString(), plain(text)) << name.toStdString();
}

bool hasModule(const char* module) {
    return QProcess::execute(kPython, {QStringLiteral("-c"),
                                       QStringLiteral("import ") + QLatin1String(module)}) == 0;
}

TEST_F(OtherReaders, VobjectReadsEveryCardAsPlainText) {
    if (!QFileInfo(kPython).isExecutable() || !hasModule("vobject"))
        GTEST_SKIP() << "python3-vobject is not installed (scripts/setup.sh installs it)";
    const QJsonArray cards = run("read_with_vobject.py", {file});
    const std::vector<Person> entries = exported();
    ASSERT_EQ(cards.size(), static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Person& e = entries[i];
        const QJsonObject card = cards[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(card.value(QStringLiteral("fn")).toString(), e.name);
        expectText(card.value(QStringLiteral("tel")), e.phone, e.name);
        expectText(card.value(QStringLiteral("note")), e.memo, e.name);
    }
}

TEST_F(OtherReaders, KhardListsEveryCardWithItsNamePhoneAndNote) {
    if (QStandardPaths::findExecutable(QStringLiteral("khard")).isEmpty() || !hasModule("yaml"))
        GTEST_SKIP() << "khard is not installed (scripts/setup.sh installs it)";
    QTemporaryDir work;
    const QJsonArray cards = run("read_with_khard.py", {file, work.path()});
    const std::vector<Person> entries = exported();
    ASSERT_EQ(cards.size(), static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Person& e = entries[i];
        const QJsonObject card = cards[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(card.value(QStringLiteral("fn")).toString(), e.name);
        const QJsonArray phones = card.value(QStringLiteral("tel")).toArray();
        EXPECT_EQ(phones, plain(e.phone).isEmpty() ? QJsonArray() : QJsonArray{plain(e.phone)})
            << e.name.toStdString();
        expectText(card.value(QStringLiteral("note")), e.memo, e.name);
    }
}

}  // namespace
}  // namespace adr::test
