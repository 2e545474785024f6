/*
 * Builds a reproducible table of made-up people in SQLite. ensureDatabase walks the row numbers,
 * person turns each number into a name, a phone and a memo, and one prepared INSERT stores them
 * inside a single transaction. The word lists are function-local statics, split on first use and
 * shared by later calls. Only the row number seeds the random draws, so an entry can be worked out
 * again without reading the database. The new directory gets its final name as the last step, and
 * the database file under that name is what lets later runs skip the generation.
 */
#pragma once

// The entries the benchmarks run on, generated once per size and kept on disk,
// and the figures' statistics (from bench_common.h).

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/globals.h"
#include "bench_common.h"
#include "store/collation.h"
#include "store/open_database.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot distort a figure.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// ---------------------------------------------------------------- test data

QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); }

// The draws index into these lists by position and length, so adding, removing or reordering words
// changes the generated entries. Databases already on disk keep the old ones until they are
// deleted.
const QStringList& surnames() {
    static const QStringList s = words(
        "佐藤 鈴木 高橋 田中 伊藤 渡辺 山本 中村 小林 加藤 吉田 山田 佐々木 山口 松本 井上 木村 林 "
        "斎藤 清水 "
        "山崎 森 池田 橋本 阿部 石川 山下 中島 石井 小川 前田 岡田 長谷川 藤田 後藤 近藤 村上 遠藤 "
        "青木 坂本");
    return s;
}
const QStringList& givenNames() {
    static const QStringList s = words(
        "太郎 花子 一郎 美咲 翔太 陽菜 大輔 結衣 健太 さくら 直樹 愛 誠 真由美 和也 恵 拓也 由美 "
        "浩 智子 "
        "隆 裕子 修 明美 剛 幸子 学 京子 悟 洋子");
    return s;
}
// Syllables that differ at the collation's primary level, full and half width.
const QStringList& kana() {
    static const QStringList s = words(
        "ア イ ウ エ オ カ キ ク ケ コ サ シ ス セ ソ タ チ ツ テ ト ナ ニ ヌ ネ ノ ハ ヒ フ ヘ ホ "
        "マ ミ ム メ "
        "モ ヤ ユ ヨ ラ リ ル レ ロ ワ");
    return s;
}
const QStringList& halfKana() {
    static const QStringList s = words(
        "ｱ ｲ ｳ ｴ ｵ ｶ ｷ ｸ ｹ ｺ ｻ ｼ ｽ ｾ ｿ ﾀ ﾁ ﾂ ﾃ ﾄ ﾅ ﾆ ﾇ ﾈ ﾉ ﾊ ﾋ ﾌ ﾍ ﾎ ﾏ ﾐ ﾑ ﾒ ﾓ ﾔ ﾕ ﾖ ﾗ ﾘ ﾙ ﾚ ﾛ ﾜ");
    return s;
}
const QStringList& latinSurnames() {
    static const QStringList s = words(
        "Smith Johnson Williams Brown Jones Miller Davis Garcia Wilson Taylor Anderson Thomas "
        "Moore "
        "Martin Jackson White Harris Clark Lewis Walker");
    return s;
}
const QStringList& letters() {
    static const QStringList s = words("a b c d e f g h i j k l m n o p q r s t");
    return s;
}
const QStringList& places() {
    static const QStringList s = words(
        "東京都港区芝公園 東京都新宿区西新宿 大阪府大阪市北区梅田 愛知県名古屋市中区栄 "
        "北海道札幌市中央区大通 "
        "福岡県福岡市博多区博多駅前 神奈川県横浜市西区みなとみらい 京都府京都市下京区烏丸通 "
        "兵庫県神戸市中央区三宮町 宮城県仙台市青葉区一番町 広島県広島市中区紙屋町 "
        "埼玉県さいたま市大宮区桜木町");
    return s;
}
// Split on | and not on a space as the other lists are, because several notes contain spaces
// themselves.
const QStringList& notes() {
    static const QStringList s =
        QString::fromUtf8(
            "大学時代の友人。年賀状のやり取りあり|取引先の営業担当、ﾒｰﾙで連絡すること|"
            "趣味はテニスとゴルフ、毎年夏に会う|子供の同級生の保護者、PTA役員|"
            "ABC商事 営業部 課長|誕生日は三月、甘いものが好き|ｺﾝｻｰﾄ仲間、ﾋﾟｱﾉを弾く|"
            "Book club member, likes mystery novels|病院の先生、火曜と金曜が休診|"
            "引っ越し予定あり、新住所を確認すること")
            .split(QLatin1Char('|'));
    return s;
}

// Writes i as a number in base syllables.size() with a fixed count of digits; higher digits are
// dropped, so codes are distinct only below size^length. With the 44 kana and length 4 that is
// 3,748,096 codes, and i = 45 gives digits 1, 1, 0, 0, so イイアア.
QString code(std::uint64_t i, const QStringList& syllables, int length) {
    QString out;
    for (int k = 0; k < length; ++k) {
        // Least significant first, so names begin with every syllable alike.
        out.append(syllables[static_cast<int>(i % static_cast<std::uint64_t>(syllables.size()))]);
        i /= static_cast<std::uint64_t>(syllables.size());
    }
    return out;
}

struct Person {
    QString name, phone, memo;
};

// Entry i: a kanji, full-width katakana, half-width katakana or Latin name that
// holds i in a fixed-length code (so names are unique under the collation), a
// phone number, mail address or nothing, and a memo of about 100 characters.
Person person(std::uint64_t i) {
    // The seed depends on i alone, and the unsigned product simply wraps; i = 0 gives seed 1. Each
    // draw below advances this generator, so an extra draw changes the values drawn after it in
    // the same entry.
    std::mt19937_64 rng(i * 0x9E3779B97F4A7C15ull + 1);
    const auto pick = [&](const QStringList& l) {
        return l[static_cast<int>(rng() % static_cast<std::uint64_t>(l.size()))];
    };
    // Draws a number from 0 to 10^n - 1 and pads it on the left with zeros: 42 with n = 4 becomes
    // 0042.
    const auto digits = [&](int n) {
        return QString::number(rng() % static_cast<std::uint64_t>(std::pow(10, n)))
            .rightJustified(n, QLatin1Char('0'));
    };
    Person p;
    // i % 4 chooses the script and i / 4 numbers the entries within it, so each script uses its
    // codes without gaps. Entry 9 is case 1 with c = 2, and its name begins ウアアア.
    const std::uint64_t c = i / 4;
    switch (i % 4) {
        case 0: p.name = pick(surnames()) + pick(givenNames()) + code(c, kana(), 4); break;
        case 1:
            p.name = code(c, kana(), 4) + QStringLiteral("・") + pick(kana()) + pick(kana());
            break;
        case 2:
            p.name =
                code(c, halfKana(), 4) + QStringLiteral(" ") + pick(halfKana()) + pick(halfKana());
            break;
        default:
            p.name = pick(latinSurnames()) + QStringLiteral(" ") + code(c, letters(), 5);
            break;
    }
    switch (rng() % 4) {
        case 0: p.phone = QStringLiteral("03-%1-%2").arg(digits(4), digits(4)); break;
        case 1: p.phone = QStringLiteral("090-%1-%2").arg(digits(4), digits(4)); break;
        case 2: p.phone = QStringLiteral("user%1@example.jp").arg(i); break;
        default: break;
    }
    QString memo = pick(places()) + QString::number(rng() % 9 + 1) + QStringLiteral("丁目") +
                   QString::number(rng() % 30 + 1) + QStringLiteral("番") +
                   QString::number(rng() % 20 + 1) + QStringLiteral("号　");
    while (memo.size() < 100) memo += pick(notes()) + QStringLiteral("。");
    // The loop above stops at 100 UTF-16 units or more, and the cut here makes every memo exactly
    // 100, even if that ends it inside a note.
    p.memo = memo.left(100);
    return p;
}

// Accepts the three success codes, so the same check serves exec, prepare and step. Anything else
// ends the process; without a handle the text comes from the bare result code.
void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    std::exit(1);
}

// The database of `rows` entries in `dir`, generated the first time.
void ensureDatabase(const QString& dir, long rows) {
    // A run that was interrupted leaves only the .building directory, which does not satisfy this
    // test and is deleted before the next attempt.
    if (QFile::exists(QDir(dir).filePath(adr::DB_FILE))) return;
    const QString building = dir + QStringLiteral(".building");
    QDir(building).removeRecursively();
    QDir().mkpath(building);
    // The database file is created and opened by a relative name, so the working directory decides
    // where it lands.
    QDir::setCurrent(building);
    std::printf("generating %ld entries in %s ...\n", rows, qPrintable(dir));
    std::fflush(stdout);
    const auto t = Clock::now();
    adr::createDatabaseFile(adr::DB_FILE);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(adr::DB_FILE).constData(), &db, SQLITE_OPEN_READWRITE,
                          nullptr),
          db, "open");
    // The name index is kept in the Japanese order, so the inserts need the collation on this
    // connection.
    adr::registerJapanese(db);
    // A negative cache_size counts KiB, here about 400 MB. The DELETE clears whatever the new file
    // already holds, so exactly `rows` entries remain.
    check(sqlite3_exec(db, "PRAGMA cache_size=-400000; BEGIN; DELETE FROM 個人2;", nullptr, nullptr,
                       nullptr),
          db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)", -1, &insert,
                             nullptr),
          db, "prepare");
    for (long i = 0; i < rows; ++i) {
        const Person p = person(static_cast<std::uint64_t>(i));
        // An empty phone is bound as empty text, not as NULL, since constData gives a valid
        // pointer for an empty array too.
        const QByteArray a = p.name.toUtf8(), b = p.phone.toUtf8(), c = p.memo.toUtf8();
        sqlite3_bind_text(insert, 1, a.constData(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, c.constData(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "insert");
        // A statement that has been stepped must be reset before it takes new bindings for the
        // next entry.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    // Steps out of the building directory before its path disappears. The caller must therefore
    // set its own working directory after this function.
    QDir::setCurrent(QDir::rootPath());
    QDir().rename(building, dir);
    std::printf("generated in %.1f s\n", msSince(t) / 1000);
}

}  // namespace
