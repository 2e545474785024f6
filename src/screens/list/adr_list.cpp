#include "screens/list/adr_list.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/screens.h"
#include "screens/list/list_condition.h"
#include "screens/list/list_grid.h"
#include "screens/list/list_model.h"
#include "screens/list/name_search_target.h"
#include "screens/list/person_list.h"
#include "store/colors.h"
#include "ui/fonts.h"
#include "ui/help.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"
#include "ui/trim.h"
#include "ui/twips.h"
#include "ui/util_globals.h"

namespace adr {

namespace {

constexpr std::uint32_t kStripDesignColour = 14737632;  // light grey until the colours are applied

QPushButton* button(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setFont(gothicFont(9));
    b->setAutoDefault(false);
    return b;
}

TextBox* textBox(QWidget* parent) {
    auto* t = new TextBox(parent);
    t->setFont(gothicFont(9.75));
    keepSystemFrame(t);
    return t;
}

}  // namespace

AdrList::AdrList(QWidget* parent)
    : ChildScreen(QStringLiteral("ADR_LIST"), parent),
      adodc1_(new QObject(this)),
      dataGrid1_(new ListGrid(this)),
      timer2_(new QTimer(this)),
      picture1_(new QFrame(this)),
      command3_(button(QStringLiteral("名前検索"), picture1_)),
      text2_(textBox(picture1_)),
      command2_(button(QStringLiteral("配色"), picture1_)),
      text1_(textBox(picture1_)),
      command1_(button(QStringLiteral("語句抽出"), picture1_)),
      list_(std::make_unique<PersonList>(DB_CONNECT, PERSON_TABLE)),
      model_(new PersonListModel(*list_, this)) {
    setWindowTitle(QStringLiteral("個人情報ﾘｽﾄ"));
    resize(toPixels(9660), toPixels(6975));
    setPaletteColour(this, QPalette::Window, toQColor(0));

    controls_.add(adodc1_, QStringLiteral("Adodc1"), ControlKind::DataControl);
    controls_.add(dataGrid1_, QStringLiteral("DataGrid1"), ControlKind::DataGrid);
    controls_.add(timer2_, QStringLiteral("Timer2"), ControlKind::Timer);
    controls_.add(picture1_, QStringLiteral("Picture1"), ControlKind::PictureBox);
    controls_.add(command3_, QStringLiteral("Command3"), ControlKind::CommandButton);
    controls_.add(text2_, QStringLiteral("Text2"), ControlKind::TextBox);
    controls_.add(command2_, QStringLiteral("Command2"), ControlKind::CommandButton);
    controls_.add(text1_, QStringLiteral("Text1"), ControlKind::TextBox);
    controls_.add(command1_, QStringLiteral("Command1"), ControlKind::CommandButton);

    dataGrid1_->setFont(proportionalGothicFont(9));
    dataGrid1_->horizontalHeader()->setFont(proportionalGothicFont(9));
    dataGrid1_->setModel(model_);
    setTwipsGeometry(dataGrid1_, 0, 360, 6975, 5295);

    timer2_->setInterval(1);

    picture1_->setFrameShape(QFrame::NoFrame);
    picture1_->setAutoFillBackground(true);
    picture1_->setFocusPolicy(Qt::NoFocus);
    setPaletteColour(picture1_, QPalette::Window, toQColor(kStripDesignColour));
    setTwipsGeometry(picture1_, 0, 0, 9615, 375);
    setTwipsGeometry(command3_, 2520, 0, 975, 375);
    // The boxes stand as high as the strip: at their 405 twips the strip would cut off
    // their lower border.
    setTwipsGeometry(text2_, 0, 0, 2500, 375);
    setTwipsGeometry(command2_, 8640, 0, 975, 375);
    setTwipsGeometry(text1_, 3480, 0, 2500, 375);
    setTwipsGeometry(command1_, 6000, 0, 975, 375);

    // Tab order: Text2, Command3, Text1, Command1, (Picture1), Command2, DataGrid1.
    setTabOrder(text2_, command3_);
    setTabOrder(command3_, text1_);
    setTabOrder(text1_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, dataGrid1_);
    text2_->setFocus();

    connect(command1_, &QPushButton::clicked, this, [this] { extraction(); });
    connect(text1_, &QLineEdit::returnPressed, this, [this] { extraction(); });
    connect(command3_, &QPushButton::clicked, this, [this] { nameSearch(); });
    connect(text2_, &QLineEdit::textChanged, this, [this] { nameSearch(); });
    connect(timer2_, &QTimer::timeout, this, [this] {
        timer2_->stop();
        nameSearch();
    });
    connect(command2_, &QPushButton::clicked, this, [] { SHOW_ADR_COLR(); });
    connect(dataGrid1_, &ListGrid::gridDoubleClicked, this, [this] { gridDoubleClicked(); });
    connect(model_, &PersonListModel::readFailed, this,
            [this](const DbError& e) { rowsUnreadable(e); });

    installContextHelp(*this);
}

AdrList::~AdrList() {
    // The grid and its model go before the list they read.
    dataGrid1_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

void AdrList::load() {
    LW_COMMON_GET();
    setLoaded();
    applyColours();
    if (AdrMain* frame = ADR_MAIN_FORM()) {
        move(0, 0);
        resize(toPixels(frame->clientWidthTwips()), toPixels(frame->clientHeightTwips()));
    }
    ADR_DISP();
    if (JUMP_PENDING == 1) {
        JUMP_PENDING = 0;
        text2_->setText(JUMP_NAME);  // its change runs a name search
        timer2_->start();            // and the tick, once on view, runs it again
    }
}

void AdrList::afterShown() {
    // The frame has just opened the screen maximised: let it take its size now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    onResize();
    text2_->setFocus();
}

void AdrList::applyColours() {
    const QColor screen = toQColor(colorNumber(SCREEN_BACK));
    setPaletteColour(this, QPalette::Window, screen);
    setPaletteColour(picture1_, QPalette::Window, screen);
    for (TextBox* box : {text1_, text2_}) {
        setPaletteColour(box, QPalette::Base, toQColor(colorNumber(INPUT_BACK)));
        setPaletteColour(box, QPalette::Text, toQColor(colorNumber(INPUT_TEXT)));
    }
    const QColor listBackground = toQColor(colorNumber(LIST_BACK));
    setPaletteColour(dataGrid1_, QPalette::Base, listBackground);
    // The headers fill what no section covers from the window colour: the grid's
    // own background there, not the screen's showing through.
    setPaletteColour(dataGrid1_, QPalette::Window, listBackground);
    setPaletteColour(dataGrid1_, QPalette::Text, toQColor(colorNumber(LIST_TEXT)));
}

void AdrList::onResize() {
    // Every step on its own: a failing one is skipped.
    try {
        LW_COMMON_PUT();
    } catch (const std::exception&) {
    }
    const double strip = twipsHeight(picture1_);
    setTwipsTop(dataGrid1_, strip);
    const double height = innerHeightTwips() - strip;
    if (height >= 0) setTwipsHeight(dataGrid1_, height);
    setTwipsWidth(dataGrid1_, innerWidthTwips());
    setColumnWidths();
}

void AdrList::setColumnWidths() {
    const double w = innerWidthTwips() - 600;
    if (w < 0) return;  // no negative widths: the step fails and the widths stay
    dataGrid1_->setColumnWidthsTwips(w * 2000 / 9000, w * 2000 / 9000, w * 5000 / 9000);
}

ListCondition AdrList::condition() const {
    return extractionCondition(text1_->text(), SEARCH_TERMS, SEARCH_JOIN);
}

void AdrList::display() {
    if (list_->refresh(condition())) model_->listChanged();
    const std::int64_t shown = list_->size();
    dataGrid1_->showFromFirstRow();
    setColumnWidths();
    const std::int64_t stored = list_->storedCount();
    setCaption(QStringLiteral("個人管理<%1/%2人>").arg(shown).arg(stored));
}

void AdrList::ADR_DISP() {
    try {
        display();
    } catch (const DbError& e) {
        reportDbError(e);
    }
}

void AdrList::focusControl(int position) {
    if (position < 0 || position >= controls_.count()) return;
    if (QWidget* w = controls_.at(position).widget()) w->setFocus();
}

void AdrList::extraction() {
    int failed = -1;
    if (CHECK_FORM_TEXT(controls_, QStringLiteral("Text1"), failed) != 0) {
        focusControl(failed);
        return;
    }
    ADR_DISP();
}

void AdrList::nameSearch() {
    int failed = -1;
    if (CHECK_FORM_TEXT(controls_, QString(), failed) != 0) {
        focusControl(failed);
        return;
    }
    try {
        const bool changed = list_->refresh(condition());
        if (changed) model_->listChanged();
        const std::int64_t n = list_->size();
        const std::int64_t k = list_->rowsBefore(trimSpaces(text2_->text()));
        LIST_ROW_COUNT = static_cast<std::int32_t>(n);
        ROWS_BEFORE_NAME = static_cast<std::int32_t>(k);
        if (changed) {
            display();
        } else {
            // The same list: the display would show it from its first row and the
            // moves below bring it to the same end. Going there straight repaints
            // only what differs (often just the old and the new current row).
            dataGrid1_->syncLayout();
            setColumnWidths();
            setCaption(QStringLiteral("個人管理<%1/%2人>").arg(n).arg(list_->storedCount()));
        }
        // What the grid shows from its first row.
        const int v = static_cast<int>(
            std::min<std::int64_t>(dataGrid1_->rowCapacity(), std::max<std::int64_t>(0, n)));
        if (v < 1) {
            if (!changed) dataGrid1_->showFromFirstRow();
            return;
        }
        const NameSearchTarget t =
            nameSearchTarget(*LIST_ROW_COUNT, *ROWS_BEFORE_NAME, static_cast<std::int16_t>(v));
        dataGrid1_->horizontalScrollBar()->setValue(0);
        const int top = dataGrid1_->scrollDownFromTop(t.scrollRows);
        const int target = top + t.visibleRow;
        if (target >= 0 && target < model_->rowCount()) {
            dataGrid1_->selectionModel()->setCurrentIndex(
                model_->index(target, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Making the row current must not scroll the grid.
            dataGrid1_->verticalScrollBar()->setValue(top);
        }
    } catch (const DbError& e) {
        reportDbError(e);
    }
}

void AdrList::gridDoubleClicked() {
    QString name;
    const QModelIndex current = dataGrid1_->currentIndex();
    try {
        if (current.isValid()) name = trimSpaces(list_->name(current.row()));
    } catch (const DbError&) {
        name.clear();  // an unreadable row opens the entry screen for a new entry
    }
    SELECTED_NAME = name;
    SHOW_ADR_MENT();
}

void AdrList::reportDbError(const DbError& error) {
    MSG(QStringLiteral("%1の一覧を読み込めません（%2）").arg(DB_FILE, error.reason()));
}

void AdrList::rowsUnreadable(const DbError& error) {
    // Raised while painting: the message waits until the paint is over.
    if (unreadRows_) return;
    unreadRows_ = error;
    QTimer::singleShot(0, this, [this] {
        if (!unreadRows_) return;
        const DbError e = *unreadRows_;
        reportDbError(e);
        unreadRows_.reset();
    });
}

}  // namespace adr
