/*
 * Moves the program's colours between the settings table and the global COLOR_TABLE, and turns
 * their decimal text into numbers. Loading keeps the texts as they are; colorNumber parses one
 * when a role is asked for, so a bad entry costs only that role its colour. Storing writes to the
 * database alone and leaves COLOR_TABLE unchanged.
 */
#include "store/colors.h"

#include <cmath>

#include "base/globals.h"
#include "base/trim.h"
#include "store/connection.h"
#include "store/schema.h"

namespace adr {

namespace {

const QString kColorQuery = QStringLiteral(
    "SELECT 画面背景,ｶﾞｲﾀﾞﾝｽ,ﾘｽﾄ背景,ﾘｽﾄ文字,入力背景,入力文字,ｵﾌﾟｼｮﾝ背景,ｵﾌﾟｼｮﾝ文字,"
    "収入ｸﾞﾗﾌ,支出ｸﾞﾗﾌ FROM 設定 ;");

}  // namespace

void readColourTable() {
    using Step = ColourLoadError::Step;
    Connection db;
    try {
        db = Connection::open(DB_CONNECT);
    } catch (const DbError& e) {
        throw ColourLoadError(Step::Open, e);
    }
    ResultSet row;
    try {
        // query() only prepares the statement, which is where a missing table shows; the row
        // itself is read by next() below.
        row = db.query(kColorQuery);
    } catch (const DbError& failed) {
        if (!failed.isMissingTable()) throw ColourLoadError(Step::Table, failed);
        // A missing colour table comes back with the starting colours, silently.
        try {
            // If creating or committing throws, the destructor rolls back and no half-made table
            // stays.
            Transaction t(db);
            CREATE_SETTING_TABLE(db);
            t.commit();
            row = db.query(kColorQuery);
        } catch (const DbError& e) {
            throw ColourLoadError(Step::Table, e);
        }
    }
    try {
        if (!row.next()) return;  // no row: COLOR_TABLE stays as it was
        for (int i = 0; i < COLOR_ROLES; ++i)
            COLOR_TABLE[static_cast<size_t>(i)] = trimSpaces(row.text(i));
    } catch (const DbError& e) {
        throw ColourLoadError(Step::Table, e);
    }
}

void storeColourRow(const std::array<std::uint32_t, 10>& colours) {
    QString sql = QStringLiteral("UPDATE ") + ident(SETTING_TABLE) + QStringLiteral(" SET ");
    QVariantList values;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (i > 0) sql += QLatin1Char(',');
        sql += ident(QString::fromUtf8(COLOR_COLUMNS[i])) + QStringLiteral(" = ?");
        // Decimal text as the column holds it: digits, a "-" for a negative number.
        values << QString::number(static_cast<std::int32_t>(colours[i]));
    }
    sql += QStringLiteral(" WHERE PW <> '' ;");
    Connection db = Connection::open(DB_CONNECT);
    db.execute(sql, values);
    db.close();
}

std::optional<std::uint32_t> parseColorNumber(const QString& text) {
    bool ok = false;
    const double v = trimSpaces(text).toDouble(&ok);
    // "nan" would pass both comparisons, hence isfinite. The range check comes first so that the
    // rounded value fits 32 bits.
    if (!ok || !std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return std::nullopt;
    // The signed step keeps the bits: "-1" gives 0xFFFFFFFF, which storeColourRow writes as "-1"
    // again.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v)));
}

std::uint32_t colorNumber(int role) {
    const auto& entry = COLOR_TABLE.at(static_cast<size_t>(role));
    if (!entry) return 0;
    return parseColorNumber(*entry).value_or(0);
}

}  // namespace adr
