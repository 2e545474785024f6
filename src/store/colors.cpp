#include "store/colors.h"

#include <cmath>

#include "base/globals.h"
#include "base/program_end.h"
#include "store/connection.h"
#include "store/schema.h"
#include "base/messages.h"
#include "base/trim.h"

namespace adr {

namespace {

const QString kColorQuery = QStringLiteral(
    "SELECT 画面背景,ｶﾞｲﾀﾞﾝｽ,ﾘｽﾄ背景,ﾘｽﾄ文字,入力背景,入力文字,ｵﾌﾟｼｮﾝ背景,ｵﾌﾟｼｮﾝ文字,"
    "収入ｸﾞﾗﾌ,支出ｸﾞﾗﾌ FROM 設定 ;");

void failAndEnd(const QString& what, const DbError& e) {
    MSG(QStringLiteral("%1の%2（%3）。処理を続行できないので終了します")
            .arg(DB_FILE, what, e.reason()));
    END_PROGRAM();
}

}  // namespace

void LOAD_COLORS() {
    Connection db;
    try {
        db = Connection::open(DB_CONNECT);
    } catch (const DbError& e) {
        failAndEnd(QStringLiteral("配色を読み込めません"), e);
        return;
    }
    ResultSet row;
    try {
        row = db.query(kColorQuery);
    } catch (const DbError&) {
        // A missing colour table comes back with the starting colours, silently.
        try {
            Transaction t(db);
            CREATE_SETTING_TABLE(db);
            t.commit();
            row = db.query(kColorQuery);
        } catch (const DbError& e) {
            failAndEnd(QStringLiteral("配色の表（設定）を読み込めません"), e);
            return;
        }
    }
    try {
        if (!row.next()) return;  // no row: COLOR_TABLE stays as it was
        for (int i = 0; i < COLOR_ROLES; ++i)
            COLOR_TABLE[static_cast<size_t>(i)] = trimSpaces(row.text(i));
    } catch (const DbError& e) {
        failAndEnd(QStringLiteral("配色の表（設定）を読み込めません"), e);
    }
}

std::optional<std::uint32_t> parseColorNumber(const QString& text) {
    bool ok = false;
    const double v = trimSpaces(text).toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v)));
}

std::uint32_t colorNumber(int role) {
    const auto& entry = COLOR_TABLE.at(static_cast<size_t>(role));
    if (!entry) return 0;
    return parseColorNumber(*entry).value_or(0);
}

QColor toQColor(std::uint32_t n) {
    return QColor(static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                  static_cast<int>((n >> 16) & 0xFF));
}

std::uint32_t fromQColor(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

}  // namespace adr
