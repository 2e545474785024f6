#include "store/convert_old_data.h"

#include <QFileInfo>

#include "base/globals.h"
#include "base/trim.h"
#include "store/connection.h"
#include "store/jet_reader.h"
#include "store/prepared_statement.h"
#include "store/schema.h"
#include "store/takeover_record.h"

namespace adr {

namespace {

const QStringList kPersonColumns = {QStringLiteral("名前"), QStringLiteral("電話"),
                                    QStringLiteral("内容")};

QStringList colourColumns() {
    QStringList columns{QStringLiteral("PW")};
    for (const char* c : COLOR_COLUMNS) columns << QString::fromUtf8(c);
    return columns;
}

const QStringList kWindowColumns = {QStringLiteral("PW"),       QStringLiteral("ﾀｲﾄﾙ"),
                                    QStringLiteral("S_LEFT"),   QStringLiteral("S_TOP"),
                                    QStringLiteral("WIDTH"),    QStringLiteral("HEIGHT"),
                                    QStringLiteral("SCHEDULE"), QStringLiteral("MES")};

QString insertStatement(const TableCopy& copy) {
    QStringList columns, marks;
    for (const QString& c : copy.columns) {
        columns << ident(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 );")
        .arg(ident(copy.to), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// The name of the first row, in the order of copying, whose name an earlier row
// already has under the collation: the row whose insert the index would have
// refused. One sort; the partition compares names as the unique index does.
QString firstRepeatedName(Connection& target, const TableCopy& copy) {
    return target.scalar(
        QStringLiteral("SELECT 名前 FROM ( SELECT 名前, rowid AS at, row_number() OVER "
                       "( PARTITION BY 名前 ORDER BY rowid ) AS nth FROM %1 ) "
                       "WHERE nth = 2 ORDER BY at LIMIT 1 ;")
            .arg(ident(copy.to)));
}

void copyRows(JetTable& rows, Connection& target, const TableCopy& copy,
              TakeoverProgress* progress) {
    const int nameColumn = static_cast<int>(copy.columns.indexOf(QStringLiteral("名前")));
    // The unique index of names is built once over all rows: a sort instead of
    // a collated index insert per row. The caller's transaction brings it back
    // whatever happens.
    const bool personTable = copy.to == PERSON_TABLE;
    if (personTable) dropPersonNameIndex(target);
    target.execute(QStringLiteral("DELETE FROM %1;").arg(ident(copy.to)));
    PreparedStatement insert(target, insertStatement(copy));
    QVariantList values;
    values.reserve(copy.columns.size());
    for (std::int64_t index = 0; rows.next(); ++index) {
        values.clear();
        // Never a Null: an old Null arrives as the empty text.
        for (int c = 0; c < rows.columnCount(); ++c) values << QVariant(rows.text(c));
        // Names are looked up and stored trimmed everywhere else: one with spaces
        // around it could be neither found nor deleted, and two old names equal
        // once trimmed are the same name to the unique index.
        if (nameColumn >= 0) values[nameColumn] = trimSpaces(rows.text(nameColumn));
        PreparedStatement::Run run(insert, values);
        run.next();
        if (!progress) continue;
        if (copy.counted)
            progress->personCopied(index);
        else
            progress->settingCopied();
    }
    if (!personTable) return;
    try {
        // The sort may hand parts to a second thread: the collator's compare is
        // a const call, safe from several threads at once.
        const QString threads = target.scalar(QStringLiteral("PRAGMA threads"));
        target.execute(QStringLiteral("PRAGMA threads = 2"));
        createPersonNameIndex(target);
        target.execute(QStringLiteral("PRAGMA threads = %1").arg(threads.toInt()));
    } catch (const DbError& e) {
        if (!e.isUniqueViolation()) throw;
        throw TakeoverError(
            copy.from,
            QStringLiteral("名前「%1」が重複しています").arg(firstRepeatedName(target, copy)));
    }
}

// Runs a step on one table: whatever fails in it is a failure of that table.
template <typename Step>
void forTable(const TableCopy& copy, Step step) {
    try {
        step();
    } catch (const JetError& e) {
        throw TakeoverError(copy.from, e.reason());
    } catch (const DbError& e) {
        throw TakeoverError(copy.from, e.reason());
    }
}

}  // namespace

TakeoverError::TakeoverError(const QString& table, const QString& reason)
    : std::runtime_error((table + QLatin1Char(' ') + reason).toStdString()),
      table_(table),
      reason_(reason) {}

std::vector<TableCopy> oldFileTables() {
    return {{OLD_PERSON_TABLE, PERSON_TABLE, kPersonColumns, true},
            {QStringLiteral("設定2"), SETTING_TABLE, colourColumns(), false},
            {QStringLiteral("設定"), SETTING2_TABLE, kWindowColumns, false}};
}

std::vector<TableCopy> currentLayoutTables() {
    return {{PERSON_TABLE, PERSON_TABLE, kPersonColumns, true},
            {SETTING_TABLE, SETTING_TABLE, colourColumns(), false},
            {SETTING2_TABLE, SETTING2_TABLE, kWindowColumns, false}};
}

void copyJetTables(JetDatabase& source, Connection& target, const std::vector<TableCopy>& plan,
                   TakeoverProgress* progress) {
    // Every table and column is looked up before anything changes.
    std::vector<JetTable> tables;
    tables.reserve(plan.size());
    std::int64_t persons = 0;
    for (const TableCopy& copy : plan) {
        forTable(copy, [&] {
            tables.push_back(source.openTable(copy.from, copy.columns));
            if (copy.counted) persons = tables.back().countRows();
        });
    }
    if (progress) progress->started(persons);
    // The tables share the file's page buffer: one after the other.
    for (std::size_t i = 0; i < plan.size(); ++i)
        forTable(plan[i], [&] { copyRows(tables[i], target, plan[i], progress); });
}

void wholeFileStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const JetError& e) {
        throw TakeoverError(QString(), e.reason());
    } catch (const DbError& e) {
        throw TakeoverError(QString(), e.reason());
    }
}

void takeOverOldData(const QString& oldFile, TakeoverProgress* progress) {
    wholeFileStep([&] {
        const OldFileMark mark = OldFileMark::of(oldFile);
        Connection current = Connection::open(DB_CONNECT);
        JetDatabase old = JetDatabase::open(oldFile);
        Transaction t(current);
        copyJetTables(old, current, oldFileTables(), progress);
        // A later start that finds this file again leaves it alone.
        recordTakeover(current, mark);
        t.commit();
    });
}

}  // namespace adr
