#pragma once

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include "app/load_colors.h"
#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "fixtures.h"
#include "screens/colour/adr_colr.h"
#include "store/colors.h"
#include "store/connection.h"
#include "store/schema.h"
#include "ui/twips.h"

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {

// The program started on a new database, with the list screen open; the
// colour screen is opened by each test.
class ColourScreenTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startProgram();
        ASSERT_NE(ADR_MAIN_FORM(), nullptr);
        ASSERT_NE(ADR_LIST_FORM(), nullptr);
        messages.clear();
    }

    // Opens the colour screen over the list and returns it.
    AdrColr* openColour() {
        SHOW_ADR_COLR();
        QApplication::processEvents();
        QMdiSubWindow* sub = ADR_MAIN_FORM()->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<AdrColr*>(sub->widget()) : nullptr;
    }

    // Writes the ten colour texts into the PW row and reloads COLOR_TABLE.
    void storeColours(const QStringList& ten) {
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        QString sql = QStringLiteral("UPDATE 設定 SET ");
        QVariantList values;
        for (int i = 0; i < 10; ++i) {
            sql += (i ? QStringLiteral(",") : QString()) +
                   ident(QString::fromUtf8(COLOR_COLUMNS[i])) + QStringLiteral(" = ?");
            values << ten.at(i);
        }
        db.execute(sql + QStringLiteral(" WHERE PW = 'PW'"), values);
        db.close();
        LOAD_COLORS();
    }

    // The ten colour columns of the rows the condition selects, one list per row.
    std::vector<QStringList> colourRows(const QString& condition = QStringLiteral("PW = 'PW'")) {
        Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
        QString cols;
        for (int i = 0; i < 10; ++i)
            cols +=
                (i ? QStringLiteral(",") : QString()) + ident(QString::fromUtf8(COLOR_COLUMNS[i]));
        ResultSet r =
            db.query(QStringLiteral("SELECT %1 FROM 設定 WHERE %2 ;").arg(cols, condition));
        std::vector<QStringList> rows;
        while (r.next()) {
            QStringList row;
            for (int i = 0; i < 10; ++i)
                row << (r.isNull(i) ? QStringLiteral("<NULL>") : r.text(i));
            rows.push_back(row);
        }
        return rows;
    }

    QStringList colourTable() const {
        QStringList out;
        for (const auto& e : COLOR_TABLE) out << (e ? *e : QStringLiteral("<none>"));
        return out;
    }

    // Sizes the frame so that its client area, which the screens fill, has this size.
    void setClientSize(double widthTwips, double heightTwips) {
        AdrMain* frame = ADR_MAIN_FORM();
        const QSize want(toPixels(widthTwips), toPixels(heightTwips));
        for (int i = 0; i < 4 && frame->mdiArea()->viewport()->size() != want; ++i) {
            frame->resize(frame->size() + (want - frame->mdiArea()->viewport()->size()));
            QApplication::processEvents();
        }
        ASSERT_EQ(frame->mdiArea()->viewport()->size(), want);
    }

    static void processDeletes() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QRadioButton* option(AdrColr* s, int i) {
        return qobject_cast<QRadioButton*>(s->control(QStringLiteral("Option1"), i));
    }
    static QWidget* sample(AdrColr* s, int i) { return s->control(QStringLiteral("Label2"), i); }
    static QWidget* swatch(AdrColr* s, int k) { return s->control(QStringLiteral("Label1"), k); }

    // Clicks an option button on its indicator, which is inside its hit area whatever the caption.
    static void clickOption(AdrColr* s, int i) {
        QRadioButton* o = option(s, i);
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(8, o->height() / 2));
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // The colour a widget shows at its centre, as painted inside its container.
    static QColor shownColour(QWidget* w) {
        QWidget* container = w->parentWidget();
        const QImage image = container->grab().toImage();
        return image.pixelColor(w->geometry().center());
    }
};

}  // namespace adr::test
