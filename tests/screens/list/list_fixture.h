#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/util_globals.h"
#include "fixtures.h"
#include "screens/list/adr_list.h"
#include "screens/list/list_grid.h"
#include "screens/list/list_model.h"
#include "store/connection.h"
#include "ui/text_boxes.h"

namespace adr::test {

// A running program with its list screen; rows are put straight into the file.
class ListScreenTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startProgram();
        ASSERT_NE(ADR_LIST_FORM(), nullptr);
        // On view, as after start-up: the frame is exposed and painted once.
        QApplication::processEvents();
        messages.clear();
    }

    AdrList* screen() const { return ADR_LIST_FORM(); }
    ListGrid* grid() const { return screen()->grid(); }

    void clearPersons() { sql(QStringLiteral("DELETE FROM 個人2")); }
    void addPerson(const QString& name, const QString& phone = {}, const QString& memo = {}) {
        Connection db = Connection::open(DB_CONNECT);
        db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                   {name, phone, memo});
    }
    // Names that sort in the order of their numbers: 名前00, 名前01, ...
    static QString numbered(int i) {
        return QStringLiteral("ﾃｽﾄ%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    void fillNumbered(int count) {
        clearPersons();
        Connection db = Connection::open(DB_CONNECT);
        Transaction t(db);
        for (int i = 0; i < count; ++i)
            db.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,'','')"),
                       {numbered(i)});
        t.commit();
    }

    // Sizes the frame until exactly `rows` whole rows fit on the grid.
    void setRowCapacity(int rows) {
        AdrMain* frame = ADR_MAIN_FORM();
        for (int attempt = 0; attempt < 20 && grid()->rowCapacity() != rows; ++attempt) {
            const int delta =
                (rows - grid()->rowCapacity()) * grid()->rowHeight() + grid()->rowHeight() / 2;
            frame->resize(frame->width(), frame->height() + delta);
            QApplication::processEvents();
        }
        ASSERT_EQ(grid()->rowCapacity(), rows);
    }

    QString currentName() const {
        const QModelIndex i = grid()->currentIndex();
        return i.isValid() ? screen()->model()->index(i.row(), 0).data().toString() : QString();
    }
    int currentRow() const { return grid()->currentIndex().row(); }
    QString caption() const { return screen()->windowTitle(); }
    // Names of the list, in grid order.
    QStringList shownNames() const {
        QStringList out;
        for (int r = 0; r < screen()->model()->rowCount(); ++r)
            out << screen()->model()->index(r, 0).data().toString();
        return out;
    }
    void typeName(const QString& text) { screen()->nameSearchBox()->setText(text); }
    void extract(const QString& text) {
        screen()->extractionBox()->setText(text);
        QTest::mouseClick(screen()->extractButton(), Qt::LeftButton);
    }
};

}  // namespace adr::test
