#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/screens.h"
#include "fixtures.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"
#include "store/connection.h"
#include "ui/util_globals.h"

namespace adr::test {

// A started program with the entry screen opened over the list, as a double
// click on a grid row opens it.
// One person row as stored.
struct Row {
    QString name, phone, memo;
    bool operator==(const Row&) const = default;
};

class EntryTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startProgram();
        ASSERT_NE(ADR_MAIN_FORM(), nullptr);
        messages.clear();
    }

    // Opens the entry screen for `selected` and returns it.
    AdrMent* openEntry(const QString& selected) {
        SELECTED_NAME = selected;
        SHOW_ADR_MENT();
        AdrMent* screen = openEntryScreen();
        if (screen) QApplication::processEvents();
        return screen;
    }

    // The entry screen while it is open in the frame, else nullptr.
    static AdrMent* openEntryScreen() {
        if (!ADR_MAIN_FORM()) return nullptr;
        for (QMdiSubWindow* sub : ADR_MAIN_FORM()->mdiArea()->subWindowList())
            if (auto* s = qobject_cast<AdrMent*>(sub->widget())) return s;
        return nullptr;
    }

    static QLineEdit* nameBox(AdrMent* s) { return qobject_cast<QLineEdit*>(s->control("Text1")); }
    static QLineEdit* phoneBox(AdrMent* s) { return qobject_cast<QLineEdit*>(s->control("Text2")); }
    static QPlainTextEdit* memoBox(AdrMent* s) {
        return qobject_cast<QPlainTextEdit*>(s->control("Text3"));
    }

    // Replaces a box's text the way the user does: focus, select all, type.
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Delete);
            return;
        }
        // Line breaks are Return keys; everything else is typed as it stands.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(box, Qt::Key_Return);
            if (!lines[i].isEmpty()) QTest::keyClicks(box, lines[i]);
        }
    }

    static void press(AdrMent* s, const char* button) {
        auto* b = qobject_cast<QPushButton*>(s->control(QString::fromLatin1(button)));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    static void pressStore(AdrMent* s) { press(s, "Command2"); }
    static void pressBack(AdrMent* s) { press(s, "Command1"); }
    static void pressDelete(AdrMent* s) { press(s, "Command3"); }

    static void addPerson(const QString& name, const QString& phone, const QString& memo) {
        Connection db = Connection::open(DB_CONNECT);
        db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                   {name, phone, memo});
    }
    // The row stored under exactly this name (no collation), if any.
    static std::optional<Row> storedRow(const QString& name) {
        Connection db = Connection::open(DB_CONNECT);
        ResultSet r = db.query(
            QStringLiteral("SELECT 名前,電話,内容 FROM 個人2 WHERE 名前 = ? COLLATE BINARY"),
            {name});
        if (!r.next()) return std::nullopt;
        return Row{r.text(0), r.text(1), r.text(2)};
    }
    // Every row as stored, in name order, compared byte for byte.
    static std::vector<Row> allRows() {
        Connection db = Connection::open(DB_CONNECT);
        ResultSet r = db.query(QStringLiteral("SELECT 名前,電話,内容 FROM 個人2 ORDER BY 名前"));
        std::vector<Row> out;
        while (r.next()) out.push_back({r.text(0), r.text(1), r.text(2)});
        return out;
    }
};

}  // namespace adr::test

// Readable failures: texts as UTF-8 with their control characters escaped.
inline void PrintTo(const QString& s, std::ostream* os) {
    QString shown;
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    *os << '"' << (s.size() > 200 ? shown.left(200) + QStringLiteral("...") : shown).toStdString()
        << '"' << (s.size() > 200 ? " (" + std::to_string(s.size()) + " units)" : "");
}

namespace adr::test {
inline void PrintTo(const Row& r, std::ostream* os) {
    *os << "{";
    ::PrintTo(r.name, os);
    *os << ", ";
    ::PrintTo(r.phone, os);
    *os << ", ";
    ::PrintTo(r.memo, os);
    *os << "}";
}
}  // namespace adr::test
