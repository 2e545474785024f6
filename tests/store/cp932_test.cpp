#include "store/cp932.h"

#include <gtest/gtest.h>

#include <QFile>

#include "fixtures.h"

namespace adr::test {
namespace {

// tests/data/cp932/decode.txt, written by make_tables.py beside it from Python's
// cp932 codec: every single byte and every lead byte with every trail byte.
struct Row {
    QByteArray bytes;
    std::optional<QString> text;
};

std::vector<Row> decodeTable() {
    QFile f(testDataPath(QStringLiteral("cp932/decode.txt")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    std::vector<Row> rows;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split(' ');
        Row row{QByteArray::fromHex(fields[0]), std::nullopt};
        if (fields.value(1) != "-") {
            QString text;
            for (qsizetype i = 1; i < fields.size(); ++i)
                text += QChar(static_cast<char16_t>(fields[i].toUInt(nullptr, 16)));
            row.text = text;
        }
        rows.push_back(row);
    }
    return rows;
}

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

TEST(Cp932, EveryByteAndPairDecodesAsWindowsDoes) {
    const std::vector<Row> rows = decodeTable();
    ASSERT_EQ(rows.size(), 256u + 60u * 188u) << "tests/data/cp932/decode.txt is incomplete";
    for (const Row& row : rows) {
        const std::optional<QString> got = decodeCp932(row.bytes);
        ASSERT_EQ(got.has_value(), row.text.has_value()) << hex(row.bytes).toStdString();
        if (got) {
            EXPECT_EQ(*got, *row.text) << hex(row.bytes).toStdString();
        }
    }
}

TEST(Cp932, TheBytesIcuReadsOtherwiseAndTheExtensionRows) {
    // Where ICU's own converter reads otherwise, and a character of each extension row.
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"\x1a\x1c\x7f", QStringView(u"\u001A\u001C\u007F", 3).toString()},
        {"\x80\xa0\xfd\xfe\xff", QStringView(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", 5).toString()},
        {"\x87\x40\x87\x90", QStringLiteral("①≒")},                        // NEC row 13
        {"\xed\x40\xee\xfc", QStringLiteral("纊＂")},                      // NEC-selected IBM rows
        {"\xfa\x40\xfa\x55\xfc\x4b", QStringLiteral("ⅰ￤黑")},             // IBM rows
        {"\xf0\x40\xf9\xfc", QStringView(u"\uE000\uE757", 2).toString()},  // user-defined
        {"\x5c\x7e\x81\x5f\x81\x60", QStringLiteral("\\~＼～")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeCp932(c.bytes), c.text) << hex(c.bytes).toStdString();
}

TEST(Cp932, ALeadByteNeedsItsTrailByte) {
    for (const QByteArray& bad :
         {QByteArray("a\x82"), QByteArray("\x82\x20"), QByteArray("\x82\x7f"),
          QByteArray("\x82\xfd"), QByteArray("\x85\x40")})
        EXPECT_EQ(decodeCp932(bad), std::nullopt) << hex(bad).toStdString();
    EXPECT_EQ(decodeCp932(QByteArray("\x82\xa0\x82")), std::nullopt) << "cut after a pair";
    EXPECT_EQ(decodeCp932(QByteArray()), QString());
    // A trail byte that is also ASCII belongs to its pair: "ソ" ends in a backslash.
    EXPECT_EQ(decodeCp932(QByteArray("\x83\x5c\x5c")), QStringLiteral("ソ\\"));
}

}  // namespace
}  // namespace adr::test
