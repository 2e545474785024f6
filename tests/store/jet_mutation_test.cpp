// Damaged copies of small old files, made by a fixed seed: each take-over
// brings every row exactly as in the undamaged file, or nothing, and then the
// old file is left as it was.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "app/open_database.h"
#include "base/globals.h"
#include "fixtures.h"
#include "jet_fixtures.h"
#include "store/connection.h"
#include "store/open_database.h"

namespace adr::test {
namespace {

using Rows = std::vector<QStringList>;

constexpr qsizetype kPage = 4096;  // Jet 4
constexpr std::uint32_t kSeed = 20261220;
constexpr int kMutations = 2000;

// Thousands of small files are written and synced here: in memory where the
// system has a folder for that, before any test makes its folder.
const bool kInMemory = [] {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) ::setenv("TMPDIR", "/dev/shm", 1);
    return true;
}();

struct Tables {
    Rows persons, colours, windows;
    bool operator==(const Tables&) const = default;
};

// One old file and the places in it that say where things are, rather than
// hold a value: damage there must never change a value unnoticed.
struct Original {
    const char* name;
    QByteArray bytes;
    std::vector<qsizetype> structure;
    Tables reference;
};

std::uint32_t int16At(const QByteArray& b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t int32At(const QByteArray& b, qsizetype at) {
    return int16At(b, at) | (int16At(b, at + 2) << 16);
}

std::vector<qsizetype> structureOf(const QByteArray& file, const QStringList& memoStarts) {
    const qsizetype pages = file.size() / kPage;
    // The pages of the tables the take-over reads: their definitions name
    // the columns, their data pages name the definition's page.
    std::vector<std::uint32_t> owners;
    for (qsizetype page = 1; page < pages; ++page) {
        const QByteArray p = file.mid(page * kPage, kPage);
        if (p[0] == 2 && (p.contains(utf16le("名前")) || p.contains(utf16le("PW"))))
            owners.push_back(static_cast<std::uint32_t>(page));
    }
    std::vector<qsizetype> at;
    for (qsizetype page = 1; page < pages; ++page) {
        const qsizetype base = page * kPage;
        if (file[base] != 1) continue;
        const bool lval = file.mid(base + 4, 4) == "LVAL";
        const std::uint32_t owner = int32At(file, base + 4);
        if (!lval && std::find(owners.begin(), owners.end(), owner) == owners.end()) continue;
        // Type, free space, owner, row count and row places.
        const std::uint32_t rows = int16At(file, base + 12);
        const qsizetype end = std::min<qsizetype>(base + 14 + 2 * rows, base + kPage);
        for (qsizetype i = base; i < end; ++i) at.push_back(i);
        // The next-row pointers of long values.
        if (lval)
            for (std::uint32_t r = 0; r < rows && 14 + 2 * r < kPage; ++r) {
                const qsizetype row = base + (int16At(file, base + 14 + 2 * r) & 0x1fff);
                for (qsizetype i = row; i < row + 4 && i < base + kPage; ++i) at.push_back(i);
            }
    }
    for (const QString& memo : memoStarts) {  // memo headers: length, flags, place
        const qsizetype text = file.indexOf(utf16le(memo));
        if (text >= 12)
            for (qsizetype i = text - 12; i < text; ++i) at.push_back(i);
    }
    return at;
}

class JetMutation : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        initGlobals();
    }

    Tables tables() {
        return {rowsOf("SELECT 名前,電話,内容 FROM 個人2 ORDER BY rowid"),
                rowsOf("SELECT PW,画面背景,ｶﾞｲﾀﾞﾝｽ,ﾘｽﾄ背景,ﾘｽﾄ文字,入力背景,入力文字,ｵﾌﾟｼｮﾝ背景,"
                       "ｵﾌﾟｼｮﾝ文字,収入ｸﾞﾗﾌ,支出ｸﾞﾗﾌ FROM 設定 ORDER BY rowid"),
                rowsOf("SELECT PW,ﾀｲﾄﾙ,S_LEFT,S_TOP,WIDTH,HEIGHT,SCHEDULE,MES FROM 設定2 ORDER BY "
                       "rowid")};
    }
    Rows rowsOf(const QString& query) {
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        ResultSet r = db.query(query);
        Rows rows;
        while (r.next()) {
            QStringList row;
            for (int c = 0; c < r.columnCount(); ++c) row << r.text(c);
            rows.push_back(row);
        }
        return rows;
    }

    // A fresh current file with a mark of its own, so that a take-over shows.
    void freshCurrentFile() {
        QFile::remove(path(DB_FILE));
        createDatabaseFile(DB_FILE);
        sql("UPDATE 設定 SET 画面背景 = '123'");
    }

    // Runs the take-over of `old` as every start does; true when it was taken.
    bool takeOver(const QByteArray& old) {
        messages.clear();
        EXPECT_TRUE(writeFile(path("個人.MDB"), old));
        initGlobals();
        OPEN_DATABASE();
        return !QFile::exists(path("個人.MDB"));
    }
};

TEST_F(JetMutation, EveryDamagedOldFileIsTakenOverExactlyOrLeftAlone) {
    const QByteArray basic = fileBytes(testDataPath("legacy-basic.mdb"));
    QString memo;
    while (memo.size() < 9000) memo += QStringLiteral("長い住所 %1\r\n").arg(memo.size());
    const QByteArray longMemo = jetWithLongMemo(basic, QStringLiteral("東京都千代田区"), memo);
    QByteArray texts = jetWithTextReplaced(basic, "ポスト", QString::fromUcs4(U"\U00020BB7ト"));
    texts = jetWithTextReplaced(texts, "090-0000-1111",
                                QStringView(u"090\u00000000-1111", 13).toString());
    texts = jetWithBytesReplaced(texts, utf16le("03-1234-5678"),
                                 QByteArray("\xff\xfe\0\xff\xfe\0", 6) + "03-1234-5678 ext.9");
    ASSERT_FALSE(longMemo.isEmpty());
    ASSERT_FALSE(texts.isEmpty());

    const QStringList memoStarts = {QStringLiteral("東京都千代田区"), QStringLiteral("Dublin")};
    std::vector<Original> originals = {
        {"legacy-basic", basic, {}, {}},
        {"legacy-multirow", fileBytes(testDataPath("legacy-multirow.mdb")), {}, {}},
        {"legacy-empty", fileBytes(testDataPath("legacy-empty.mdb")), {}, {}},
        {"long memo", longMemo, {}, {}},
        {"texts", texts, {}, {}},
    };
    for (Original& o : originals) {
        o.structure = structureOf(o.bytes, memoStarts);
        freshCurrentFile();
        ASSERT_TRUE(takeOver(o.bytes)) << o.name;
        o.reference = tables();
    }
    freshCurrentFile();
    const Tables untouched = tables();

    std::mt19937 random(kSeed);
    auto below = [&](qsizetype n) {
        return static_cast<qsizetype>(random() % static_cast<std::uint32_t>(n));
    };
    const auto started = std::chrono::steady_clock::now();
    int taken = 0, refused = 0;
    int takenOfKind[5] = {}, tries[5] = {};
    for (int i = 0; i < kMutations; ++i) {
        const Original& o =
            originals[static_cast<std::size_t>(below(static_cast<qsizetype>(originals.size())))];
        QByteArray m = o.bytes;
        const qsizetype pages = m.size() / kPage;
        const qsizetype page = 1 + below(pages - 1);
        const int kind = static_cast<int>(below(5));
        switch (kind) {
            case 0: m.truncate(kPage + below(m.size() - kPage)); break;
            case 1: m.replace(page * kPage, kPage, QByteArray(kPage, '\0')); break;
            case 2:
                for (qsizetype b = 0; b < kPage; ++b)
                    m[page * kPage + b] = static_cast<char>(random());
                break;
            case 3:
                m.replace(page * kPage, kPage, o.bytes.mid((1 + below(pages - 1)) * kPage, kPage));
                break;
            default:
                for (qsizetype n = 1 + below(3); n > 0; --n)
                    m[o.structure[static_cast<std::size_t>(
                        below(static_cast<qsizetype>(o.structure.size())))]] ^=
                        static_cast<char>(1 + below(255));
        }
        const std::string what = std::string(o.name) + ", mutation " + std::to_string(i) +
                                 ", kind " + std::to_string(kind);
        ++tries[kind];
        if (takeOver(m)) {
            ++taken;
            ++takenOfKind[kind];
            const Tables got = tables();
            EXPECT_TRUE(got == o.reference) << what;  // no dump of long memos
            EXPECT_TRUE(messages.texts().isEmpty()) << what;
            freshCurrentFile();
        } else {
            ++refused;
            EXPECT_TRUE(tables() == untouched) << what;
            EXPECT_TRUE(fileBytes(path("個人.MDB")) == m) << what;
            EXPECT_LE(messages.shown.size(), 1u) << what;
        }
        if (HasFailure()) break;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    std::printf("%d damaged files: %d taken over whole, %d refused (%lld ms)\n", kMutations, taken,
                refused, static_cast<long long>(ms));
    const char* kinds[] = {"file cut", "page zeroed", "page of noise", "page copied",
                           "places changed"};
    for (int k = 0; k < 5; ++k)
        std::printf("  %-15s %4d, %4d taken over\n", kinds[k], tries[k], takenOfKind[k]);
    // Both outcomes happen, so neither check above is idle.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace adr::test
