/*
 * Shows a short help message when a screen or one of its controls is clicked with Shift and the
 * right button. A constant table, built on first use, maps a screen name and control name to the
 * help text. installContextHelp looks up the screen and its listed controls there and puts an
 * event filter on those with an entry. The filter hands mouse presses to CONTEXT_HELP, which
 * decides whether the click is the help gesture, and swallows the press if it was.
 */
#include "ui/help.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <map>

#include "base/messages.h"
#include "ui/child_screen.h"

namespace adr {

namespace {

using Key = std::pair<QString, QString>;

// The map is const and static, so its entries keep their addresses until the program ends.
// helpEntry returns pointers to them and the filters hold references, which a map rebuilt or
// cleared at run time would leave dangling.
const std::map<Key, HelpEntry>& table() {
    static const std::map<Key, HelpEntry> t = [] {
        std::map<Key, HelpEntry> m;
        // Stores a copy of one entry under every name in the list. A name repeated for the same
        // screen in a later call replaces the earlier entry silently.
        auto add = [&m](const char* screen, std::initializer_list<const char*> controls,
                        const char* first, const char* second, const char* title) {
            const HelpEntry e{QString::fromUtf8(first), QString::fromUtf8(second),
                              QString::fromUtf8(title)};
            for (const char* c : controls) m[{QString::fromUtf8(screen), QString::fromUtf8(c)}] = e;
        };
        add("ADR_LIST", {"", "Picture1"}, "個人情報の一覧表示/選択を行います",
            "終了する時はｳｨﾝﾄﾞｳ右上の×(ｺﾝﾄﾛｰﾙﾎﾞｯｸｽ)をｸﾘｯｸして下さい", "個人情報一覧画面");
        add("ADR_LIST", {"Text1", "Command1"}, "抽出表示対象となる語句を入力します",
            "何も入力がない時は全てのﾃﾞｰﾀが対象となります", "語句抽出入力");
        add("ADR_LIST", {"Text2", "Command3"}, "検索表示対象となる名前を入力します",
            "何も入力がない時は先頭のﾃﾞｰﾀが対象となります", "名前検索入力");
        add("ADR_LIST", {"Command2"}, "配色設定画面に移ります", "", "配色ﾎﾞﾀﾝ");
        add("ADR_LIST", {"DataGrid1"}, "左端をﾀﾞﾌﾞﾙｸﾘｯｸするとﾃﾞｰﾀを選択してﾒﾝﾃﾅﾝｽ画面に移ります",
            "", "ﾃﾞｰﾀ一覧");

        add("ADR_MENT", {"", "Picture1", "Label1", "Label2", "Label3"},
            "ﾃﾞｰﾀの登録/変更/削除を行います", "", "ﾒﾝﾃﾅﾝｽ画面");
        add("ADR_MENT", {"Text1"},
            "並べ替えの対象となるため､ひらがな又はｶﾀｶﾅ又はｱﾙﾌｧﾍﾞｯﾄで入力して下さい", "",
            "名前入力");
        add("ADR_MENT", {"Text2"}, "電話番号やﾒｰﾙｱﾄﾞﾚｽなどの情報を入れて下さい", "", "電話入力");
        add("ADR_MENT", {"Text3"}, "住所などの情報内容を入れて下さい", "", "内容入力");
        add("ADR_MENT", {"Command1"}, "何もしないで前画面に戻ります", "", "戻るﾎﾞﾀﾝ");
        add("ADR_MENT", {"Command2"}, "入力項目名が存在しない時に新規登録して前画面に移ります",
            "入力項目名が既存である時に変更登録して前画面に移ります", "登録ﾎﾞﾀﾝ");
        add("ADR_MENT", {"Command3"}, "ﾃﾞｰﾀを削除して前画面に戻ります", "", "削除ﾎﾞﾀﾝ");

        add("ADR_COLR", {"", "Picture1", "Label3", "Label4"}, "各画面ｺﾝﾄﾛｰﾙの配色設定を行います",
            "", "配色画面");
        add("ADR_COLR", {"Option1", "Label2"}, "配色を設定したい画面のｺﾝﾄﾛｰﾙを選択します", "",
            "配色選択ｵﾌﾟｼｮﾝ");
        add("ADR_COLR", {"Label1"}, "左のｵﾌﾟｼｮﾝで選択した配色を設定します", "", "配色設定ﾗﾍﾞﾙ");
        add("ADR_COLR", {"Command1"}, "何もしないで前画面に戻ります", "", "戻るﾎﾞﾀﾝ");
        add("ADR_COLR", {"Command2"}, "設定を登録して前画面に戻ります", "", "登録ﾎﾞﾀﾝ");
        return m;
    }();
    return t;
}

// Watches one widget (and, for a scroll area, its viewport) for the help gesture.
class HelpFilter final : public QObject {
  public:
    // The entry is held by reference and must outlive the filter; entries from table() do. The
    // parent is the watched widget, which deletes the filter with itself.
    HelpFilter(const HelpEntry& entry, QObject* parent) : QObject(parent), entry_(entry) {}

    // Returning true keeps the event from the widget, so the help click neither moves the cursor
    // nor selects anything; other presses pass through unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (CONTEXT_HELP(entry_, me->button(), me->modifiers())) {
                suppressMenu_ = true;
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu && suppressMenu_) {
            // The right click that showed the help opens no edit menu after it.
            suppressMenu_ = false;
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A release seen here ends the suppression, so that a later, unrelated menu request is
            // not swallowed.
            suppressMenu_ = false;
        }
        return false;
    }

  private:
    const HelpEntry& entry_;
    bool suppressMenu_ = false;
};

// One filter serves all the parts of a widget, so the flag set by a press on one part also holds
// for a menu event arriving at another. A scroll area receives its mouse events at the viewport,
// hence the second installation; headers are scroll areas too.
void watch(QWidget* w, const HelpEntry& entry) {
    auto* filter = new HelpFilter(entry, w);
    w->installEventFilter(filter);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        area->viewport()->installEventFilter(filter);
    // The grid's row selectors and column headers are part of the grid: the
    // row selector is where its help tells the user to double-click.
    if (auto* table = qobject_cast<QTableView*>(w)) {
        for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()}) {
            header->installEventFilter(filter);
            header->viewport()->installEventFilter(filter);
        }
    }
}

}  // namespace

const HelpEntry* helpEntry(const QString& screen, const QString& control) {
    const auto it = table().find({screen, control});
    return it == table().end() ? nullptr : &it->second;
}

bool CONTEXT_HELP(const HelpEntry& entry, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // The modifiers are compared as a whole: Shift with Ctrl does not count.
    if (button != Qt::RightButton || modifiers != Qt::ShiftModifier) return false;
    const QString text =
        entry.second.isEmpty() ? entry.first : entry.first + QStringLiteral("\r\n") + entry.second;
    MSG_TITLED(text, entry.title);
    return true;
}

// Run this once the controls have their widgets, since a control without one is skipped. A control
// without an entry gets no filter, but a press it ignores can travel up to the screen's own.
void installContextHelp(ChildScreen& screen) {
    if (const HelpEntry* e = helpEntry(screen.screenName(), QString())) watch(&screen, *e);
    for (const Control& c : screen.controls()) {
        QWidget* w = c.widget();
        if (!w) continue;
        if (const HelpEntry* e = helpEntry(screen.screenName(), c.name)) watch(w, *e);
    }
}

}  // namespace adr
