#include "store/text_fold.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <optional>

#include "random_text.h"
#include "store/collation.h"
#include "store/connection.h"

namespace adr::test {
namespace {

struct MatchCase {
    const char* text;  // nullptr: Null
    const char* word;
    std::optional<int> expected;  // nullopt: Null
};

// The word match ignores what the name order ignores, and nothing more.
const MatchCase kMatches[] = {
    // case and width
    {"Tanaka", "tanaka", 1},
    {"ＴＡＮＡＫＡ", "naka", 1},
    {"tanaka", "ＮＡＫ", 1},
    {"0120-123", "１２３", 1},
    {"全角　空白", " ", 1},
    // hiragana, katakana, half-width katakana
    {"たなか", "タナカ", 1},
    {"ﾀﾅｶ", "たなか", 1},
    {"タナカ", "ﾅｶ", 1},
    {"ヴァイオリン", "ｳﾞｧｲｵﾘﾝ", 1},
    // small kana are their normal kana
    {"きゃく", "きやく", 1},
    {"キャッシュ", "きやつしゆ", 1},
    // voiced marks count, in either width
    {"がっこう", "かっこう", 0},
    {"かっこう", "がっこう", 0},
    {"ｶﾞｯｺｳ", "がっこう", 1},
    {"がっこう", "ｶﾞ", 1},
    {"ぱん", "はん", 0},
    {"ﾊﾟﾝ", "ぱ", 1},
    {"ばん", "ぱ", 0},
    // a bare kana is not found inside its voiced form
    {"が", "か", 0},
    {"ｶﾞ", "ｶ", 0},
    {"ぱ", "は", 0},
    {"がか", "か", 1},
    {"かが", "か", 1},
    // literal: no pattern characters
    {"100%", "%", 1},
    {"abc", "%", 0},
    {"a_b", "_", 1},
    {"abc", "_", 0},
    {"abc", "a%c", 0},
    {"[x]", "[x", 1},
    {"x", "[x]", 0},
    {"東京都", "京", 1},
    {"ﾎﾟｽﾄ", "ぽすと", 1},
    // Null and empty
    {nullptr, "a", std::nullopt},
    {nullptr, "", std::nullopt},
    {"abc", "", 1},
    {"", "", 1},
    {"", "a", 0},
    {"abc", "abcd", 0},
};

QVariant value(const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); }

TEST(JaContains, MatchesAsTheNameOrderCompares) {
    Connection db = Connection::create(QStringLiteral(":memory:"));
    for (const MatchCase& c : kMatches) {
        ResultSet r =
            db.query(QStringLiteral("SELECT JA_CONTAINS(?, ?)"), {value(c.text), value(c.word)});
        ASSERT_TRUE(r.next());
        const std::optional<int> got =
            r.isNull(0) ? std::nullopt : std::optional<int>(static_cast<int>(r.int64(0)));
        EXPECT_EQ(got, c.expected) << (c.text ? c.text : "NULL") << " / " << c.word;
    }
}

TEST(JaContains, ConstantWordOverManyRows) {
    // The folded word is kept between rows of one statement: every row must still be judged.
    Connection db = Connection::create(QStringLiteral(":memory:"));
    db.execute(QStringLiteral("CREATE TABLE t ( v TEXT )"));
    const QStringList rows = {"ｶﾞｯｺｳ", "がっこう", "かっこう", "ガッコウ", "", "学校"};
    for (const QString& v : rows) db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {v});
    db.execute(QStringLiteral("INSERT INTO t VALUES (NULL)"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(v, ',') FROM (SELECT v FROM t "
                                       "WHERE JA_CONTAINS(v, ?) ORDER BY rowid)"),
                        {QStringLiteral("が")}),
              QStringLiteral("ｶﾞｯｺｳ,がっこう,ガッコウ"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t WHERE JA_CONTAINS(v, '')")),
              QStringLiteral("6"));
}

TEST(FoldText, AgreesWithTheNameOrderOnKanaAndWidth) {
    // Every pair of characters from these ranges: folded alike exactly when the
    // collation calls them equal.
    QList<char32_t> chars;
    for (char32_t c = 0x21; c <= 0x7E; ++c) chars << c;
    for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) chars << c;
    for (char32_t c = 0x3041; c <= 0x3096; ++c) chars << c;
    for (char32_t c = 0x30A1; c <= 0x30FA; ++c) chars << c;
    for (char32_t c = 0xFF66; c <= 0xFF9D; ++c) chars << c;
    QStringList texts;
    for (char32_t c : chars) texts << QString::fromUcs4(&c, 1);
    // Half-width letters with their sound marks.
    for (char32_t c = 0xFF76; c <= 0xFF8E; ++c) {
        const char32_t voiced[] = {c, 0xFF9E};
        texts << QString::fromUcs4(voiced, 2);
    }
    for (char32_t c = 0xFF8A; c <= 0xFF8E; ++c) {
        const char32_t semi[] = {c, 0xFF9F};
        texts << QString::fromUcs4(semi, 2);
    }
    std::vector<std::u32string> folded;
    for (const QString& t : texts) folded.push_back(foldText(t));
    int disagreements = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const bool sameFold = folded[size_t(i)] == folded[size_t(j)];
            const bool sameOrder = compareJapanese(texts[i], texts[j]) == 0;
            if (sameFold != sameOrder && ++disagreements <= 20)
                ADD_FAILURE() << texts[i].toStdString() << " / " << texts[j].toStdString()
                              << ": fold " << sameFold << ", order " << sameOrder;
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(FoldText, VoicedFormsFoldToBaseAndMark) {
    EXPECT_EQ(foldText(u"が"), foldText(u"ｶﾞ"));
    EXPECT_EQ(foldText(u"が"), (std::u32string{U'か', 0x3099}));
    EXPECT_EQ(foldText(u"ﾊﾟ"), (std::u32string{U'は', 0x309A}));
    EXPECT_NE(foldText(u"が"), foldText(u"か"));
    // Outside the kana nothing is decomposed: accents are kept as the order keeps them.
    EXPECT_NE(foldText(u"é"), foldText(u"e"));
    EXPECT_EQ(foldText(u"😀A"), (std::u32string{0x1F600, U'a'}));
}

}  // namespace
}  // namespace adr::test

namespace adr::test {
namespace {

// The match inside SQL, with its kept foldings, decides as folding both sides does.
TEST(JaContains, AgreesWithFoldingBothSidesOverAMixedCorpus) {
    const std::u32string alphabet = U"aAｂＢ1１ あアｱぁァｧかカｶがガﾞﾟはぱﾊﾟ山川東京%_😀é";
    RandomText rng(alphabet, 12345);
    Connection db = Connection::create(QStringLiteral(":memory:"));
    db.execute(QStringLiteral("CREATE TABLE t ( v TEXT )"));
    QStringList texts;
    for (int i = 0; i < 400; ++i) {
        texts << rng.text(static_cast<int>(rng.next() % 12));
        db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {texts.back()});
    }
    for (int w = 0; w < 60; ++w) {
        const QString word = rng.text(1 + static_cast<int>(rng.next() % 3));
        QString expected;
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (containsFolded(foldText(texts[i]), foldText(word)))
                expected += QString::number(i + 1) + QLatin1Char(',');
        const QString got = db.scalar(
            QStringLiteral("SELECT group_concat(rowid || ',', '') FROM (SELECT rowid FROM t "
                           "WHERE JA_CONTAINS(v, ?) ORDER BY rowid)"),
            {word});
        EXPECT_EQ(got, expected) << word.toStdString();
    }
}

}  // namespace
}  // namespace adr::test
