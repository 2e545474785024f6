#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/trim.h"
#include "base/util_globals.h"
#include "fixtures.h"
#include "qstring_print.h"
#include "screens/entry/adr_ment.h"
#include "screens/list/adr_list.h"
#include "store/connection.h"
#include "store/schema.h"
#include "ui/text_boxes.h"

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
        if (!screen) return nullptr;
        ADR_MAIN_FORM()->activateWindow();
        if (!QTest::qWaitForWindowActive(ADR_MAIN_FORM())) return nullptr;
        QApplication::processEvents();
        return screen;
    }

    // The name of the control that has the focus.
    static QString focused() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    // Whether the list screen got the jump to `name`: the rebuilt list takes
    // JUMP_PENDING back to 0 and puts JUMP_NAME into its name-search box; a list
    // that does not read it leaves the flag at 1.
    static ::testing::AssertionResult jumpedTo(const QString& name) {
        if (JUMP_NAME != name)
            return ::testing::AssertionFailure() << "JUMP_NAME is " << JUMP_NAME.toStdString();
        if (JUMP_PENDING == 1) return ::testing::AssertionSuccess();
        QLineEdit* search = ADR_LIST_FORM() ? ADR_LIST_FORM()->nameSearchBox() : nullptr;
        if (JUMP_PENDING == 0 && search && search->text() == name)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "JUMP_PENDING is " << JUMP_PENDING << " and the list does not show it";
    }

    // After a store or delete: this screen closed, a new list loaded and on top.
    static void expectBackAtRebuiltList(const QPointer<AdrList>& before, const QString& name) {
        EXPECT_EQ(openEntryScreen(), nullptr);
        EXPECT_TRUE(before.isNull()) << "the old list screen is still there";
        ASSERT_NE(ADR_LIST_FORM(), nullptr);
        EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), ADR_LIST_FORM());
        EXPECT_TRUE(jumpedTo(name));
    }

    // After a refusal or a Cancel: the screen still open and the list untouched.
    static void expectStillOpen(const QPointer<AdrMent>& screen, const QPointer<AdrList>& list) {
        EXPECT_FALSE(screen.isNull());
        EXPECT_EQ(openEntryScreen(), screen.data());
        EXPECT_FALSE(list.isNull());
        EXPECT_EQ(ADR_LIST_FORM(), list.data());
        EXPECT_EQ(JUMP_PENDING, 0);
        EXPECT_EQ(JUMP_NAME, QString());
    }

    // The entry screen while it is open in the frame, else nullptr.
    static AdrMent* openEntryScreen() {
        if (!ADR_MAIN_FORM()) return nullptr;
        for (QMdiSubWindow* sub : ADR_MAIN_FORM()->mdiArea()->subWindowList())
            if (auto* s = qobject_cast<AdrMent*>(sub->widget())) return s;
        return nullptr;
    }

    // Replaces a box's text the way the user does: focus, select all, type.
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Delete);
            return;
        }
        // Line breaks are Return keys; other characters arrive as the text of a key
        // press, the way an input method hands over what it composed.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\n') {
                QTest::keyClick(box, Qt::Key_Return);
                continue;
            }
            const qsizetype units = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString typed = text.mid(i, units);
            i += units - 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, typed);
            QApplication::sendEvent(box, &release);
        }
    }

    static void press(QPushButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void pressStore(AdrMent* s) { press(s->storeButton()); }
    static void pressBack(AdrMent* s) { press(s->backButton()); }
    static void pressDelete(AdrMent* s) { press(s->deleteButton()); }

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
