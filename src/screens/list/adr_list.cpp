#include "screens/list/adr_list.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "base/globals.h"
#include "base/messages.h"
#include "base/trim.h"
#include "base/util_globals.h"
#include "exchange/exchange_format.h"
#include "screens/list/list_grid.h"
#include "screens/list/list_model.h"
#include "screens/list/name_search_target.h"
#include "store/colors.h"
#include "store/list/list_condition.h"
#include "store/list/person_list.h"
#include "ui/fonts.h"
#include "ui/help.h"
#include "ui/input_method.h"
#include "ui/palette.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"
#include "ui/twips.h"

namespace adr {

namespace {

constexpr std::uint32_t kStripDesignColour = 14737632;  // light grey until the colours are applied

// The grid's name for a screen reader: the caption's word; the counts are its description.
const QString kGridName = QStringLiteral("個人管理");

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

// The local files of a drag that can be imported, in the order dragged.
QStringList contactFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        const QString file = url.toLocalFile();
        if (!file.isEmpty() && formatFromPath(file)) files << file;
    }
    return files;
}

}  // namespace

AdrList::AdrList(QWidget* parent)
    : ChildScreen(QStringLiteral("ADR_LIST"), parent),
      dataControl_(new QObject(this)),
      grid_(new ListGrid(this)),
      searchAgainTimer_(new QTimer(this)),
      strip_(new QFrame(this)),
      nameSearchButton_(button(QStringLiteral("名前検索"), strip_)),
      nameSearchBox_(textBox(strip_)),
      colourButton_(button(QStringLiteral("配色"), strip_)),
      extractionBox_(textBox(strip_)),
      extractButton_(button(QStringLiteral("語句抽出"), strip_)),
      list_(std::make_unique<PersonList>(DB_CONNECT, PERSON_TABLE)),
      model_(new PersonListModel(*list_, this)) {
    setWindowTitle(QStringLiteral("個人情報ﾘｽﾄ"));
    resize(toPixels(9660), toPixels(6975));
    setPaletteColour(this, QPalette::Window, toQColor(0));

    controls_.add(dataControl_, QStringLiteral("Adodc1"), ControlKind::DataControl);
    controls_.add(grid_, QStringLiteral("DataGrid1"), ControlKind::DataGrid);
    controls_.add(searchAgainTimer_, QStringLiteral("Timer2"), ControlKind::Timer);
    controls_.add(strip_, QStringLiteral("Picture1"), ControlKind::PictureBox);
    controls_.add(nameSearchButton_, QStringLiteral("Command3"), ControlKind::CommandButton);
    controls_.add(nameSearchBox_, QStringLiteral("Text2"), ControlKind::TextBox);
    controls_.add(colourButton_, QStringLiteral("Command2"), ControlKind::CommandButton);
    controls_.add(extractionBox_, QStringLiteral("Text1"), ControlKind::TextBox);
    controls_.add(extractButton_, QStringLiteral("Command1"), ControlKind::CommandButton);

    grid_->setFont(proportionalGothicFont(9));
    grid_->horizontalHeader()->setFont(proportionalGothicFont(9));
    grid_->setModel(model_);
    setTwipsGeometry(grid_, 0, 360, 6975, 5295);

    searchAgainTimer_->setInterval(1);

    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setAutoFillBackground(true);
    strip_->setFocusPolicy(Qt::NoFocus);
    setPaletteColour(strip_, QPalette::Window, toQColor(kStripDesignColour));
    setTwipsGeometry(strip_, 0, 0, 9615, 375);
    setTwipsGeometry(nameSearchButton_, 2520, 0, 975, 375);
    // The boxes stand as high as the strip: at their 405 twips the strip would cut off
    // their lower border.
    setTwipsGeometry(nameSearchBox_, 0, 0, 2500, 375);
    setTwipsGeometry(colourButton_, 8640, 0, 975, 375);
    setTwipsGeometry(extractionBox_, 3480, 0, 2500, 375);
    setTwipsGeometry(extractButton_, 6000, 0, 975, 375);

    // Tab order: Text2, Command3, Text1, Command1, (Picture1), Command2, DataGrid1.
    setTabOrder(nameSearchBox_, nameSearchButton_);
    setTabOrder(nameSearchButton_, extractionBox_);
    setTabOrder(extractionBox_, extractButton_);
    setTabOrder(extractButton_, colourButton_);
    setTabOrder(colourButton_, grid_);
    nameSearchBox_->setFocus();

    for (TextBox* box : {nameSearchBox_, extractionBox_}) setInputMode(box, InputMode::Japanese);
    // Named by the buttons beside them, as the screen shows no labels.
    nameSearchBox_->setAccessibleName(nameSearchButton_->text());
    extractionBox_->setAccessibleName(extractButton_->text());
    grid_->setAccessibleName(kGridName);

    connect(extractButton_, &QPushButton::clicked, this, [this] { extraction(); });
    connect(extractionBox_, &QLineEdit::returnPressed, this, [this] { extraction(); });
    connect(nameSearchButton_, &QPushButton::clicked, this, [this] { nameSearch(); });
    connect(nameSearchBox_, &QLineEdit::textChanged, this, [this] { nameSearchTyped(); });
    connect(nameSearchBox_, &TextBox::compositionEnded, this, [this] {
        if (searchWaits_) nameSearchTyped();
    });
    connect(searchAgainTimer_, &QTimer::timeout, this, [this] {
        searchAgainTimer_->stop();
        nameSearch();
    });
    connect(colourButton_, &QPushButton::clicked, this, &AdrList::colourSettingsRequested);
    connect(grid_, &ListGrid::gridDoubleClicked, this, [this] { gridDoubleClicked(); });
    connect(model_, &PersonListModel::readFailed, this,
            [this](const DbError& e) { rowsUnreadable(e); });

    installContextHelp(*this);
    // Files dropped anywhere on the screen (the grid and strip pass them up).
    setAcceptDrops(true);
}

void AdrList::dragEnterEvent(QDragEnterEvent* event) {
    if (contactFiles(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AdrList::dragMoveEvent(QDragMoveEvent* event) {
    if (contactFiles(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AdrList::dropEvent(QDropEvent* event) {
    const QStringList files = contactFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit importFilesDropped(files);
}

AdrList::~AdrList() {
    // The grid and its model go before the list they read.
    grid_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

void AdrList::load() {
    startLoad();
    // The rows of the first read are enough for the first picture; the grid
    // takes the others once it is painted.
    holdRowsBack_ = true;
    ADR_DISP();
    holdRowsBack_ = false;
    if (JUMP_PENDING == 1) {
        JUMP_PENDING = 0;
        nameSearchBox_->setText(JUMP_NAME);  // its change runs a name search
        searchAgainTimer_->start();          // and the tick, once on view, runs it again
    }
}

void AdrList::afterShown() {
    // The frame has just opened the screen maximised: let it take its size now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    onResize();
    nameSearchBox_->setFocus();
}

void AdrList::applyColours() {
    applyColourRoles(this, {{QPalette::Window, SCREEN_BACK}});
    applyColourRoles(strip_, {{QPalette::Window, SCREEN_BACK}});
    for (TextBox* box : {extractionBox_, nameSearchBox_})
        applyColourRoles(box, {{QPalette::Base, INPUT_BACK}, {QPalette::Text, INPUT_TEXT}});
    // The headers fill what no section covers from the window colour: the grid's
    // own background there, not the screen's showing through.
    applyColourRoles(
        grid_,
        {{QPalette::Base, LIST_BACK}, {QPalette::Window, LIST_BACK}, {QPalette::Text, LIST_TEXT}});
}

void AdrList::onResize() {
    rescaleControls();
    const double strip = twipsHeight(strip_);
    setTwipsTop(grid_, strip);
    const double height = innerHeightTwips() - strip;
    if (height >= 0) setTwipsHeight(grid_, height);
    setTwipsWidth(grid_, innerWidthTwips());
    setColumnWidths();
}

void AdrList::setColumnWidths() {
    const double w = innerWidthTwips() - 600;
    if (w < 0) return;  // no negative widths: the step fails and the widths stay
    grid_->setColumnWidthsTwips(w * 2000 / 9000, w * 2000 / 9000, w * 5000 / 9000);
}

ListCondition AdrList::condition() const {
    return extractionCondition(extractionBox_->text(), SEARCH_TERMS, SEARCH_JOIN);
}

void AdrList::display() {
    if (list_->refresh(condition()))
        model_->listChanged(holdRowsBack_ ? static_cast<int>(PersonList::HEAD_ROWS) : -1);
    const std::int64_t shown = list_->size();
    grid_->showFromFirstRow();
    setColumnWidths();
    const std::int64_t stored = list_->storedCount();
    showCounts(shown, stored);
}

void AdrList::showCounts(std::int64_t shown, std::int64_t stored) {
    setCaption(QStringLiteral("%1<%2/%3人>").arg(kGridName).arg(shown).arg(stored));
    // Each change is an event to a screen reader: told only when the counts change.
    const QString counts = QStringLiteral("%1/%2人").arg(shown).arg(stored);
    if (grid_->accessibleDescription() != counts) grid_->setAccessibleDescription(counts);
}

void AdrList::ADR_DISP() {
    try {
        display();
    } catch (const DbError& e) {
        reportDbError(e);
    }
}

void AdrList::extraction() {
    if (!textsAccepted(extractionBox_->objectName())) return;
    ADR_DISP();
}

void AdrList::nameSearchTyped() {
    // What the input method composes is not text yet: the search waits for the commit.
    // Composing over a selection empties the box first, and the grid would jump to
    // the top in between.
    if (nameSearchBox_->composing()) {
        searchWaits_ = true;
        return;
    }
    searchWaits_ = false;
    nameSearch();
}

void AdrList::nameSearch() {
    if (!textsAccepted()) return;
    try {
        const bool changed = list_->refresh(condition());
        // The rows held back (or a new list's) come in first, while the rest of
        // the list may still be being read for the search.
        if (changed)
            model_->listChanged();
        else
            grid_->showAllRows();
        const std::int64_t n = list_->size();
        const std::int64_t k = list_->rowsBefore(trimSpaces(nameSearchBox_->text()));
        LIST_ROW_COUNT = static_cast<std::int32_t>(n);
        ROWS_BEFORE_NAME = static_cast<std::int32_t>(k);
        if (changed) {
            display();
        } else {
            // The same list: the display would show it from its first row and the
            // moves below bring it to the same end. Going there straight repaints
            // only what differs (often just the old and the new current row).
            grid_->syncLayout();
            setColumnWidths();
            showCounts(n, list_->storedCount());
        }
        // What the grid shows from its first row.
        const int v = static_cast<int>(
            std::min<std::int64_t>(grid_->rowCapacity(), std::max<std::int64_t>(0, n)));
        if (v < 1) {
            if (!changed) grid_->showFromFirstRow();
            return;
        }
        const NameSearchTarget t =
            nameSearchTarget(*LIST_ROW_COUNT, *ROWS_BEFORE_NAME, static_cast<std::int16_t>(v));
        grid_->horizontalScrollBar()->setValue(0);
        const int top = grid_->scrollDownFromTop(t.scrollRows);
        const int target = top + t.visibleRow;
        if (target >= 0 && target < model_->rowCount()) {
            grid_->selectionModel()->setCurrentIndex(
                model_->index(target, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Making the row current must not scroll the grid.
            grid_->verticalScrollBar()->setValue(top);
        }
    } catch (const DbError& e) {
        reportDbError(e);
    }
}

void AdrList::gridDoubleClicked() {
    QString name;
    const QModelIndex current = grid_->currentIndex();
    try {
        if (current.isValid()) name = trimSpaces(list_->name(current.row()));
    } catch (const DbError&) {
        // The file is held: the name the row shows, so the entry screen says which
        // entry it could not read. A row never shown opens for a new entry.
        name = trimSpaces(model_->heldName(current.row()).value_or(QString()));
    }
    SELECTED_NAME = name;
    emit entryRequested();
}

void AdrList::focusExtractionBox() { extractionBox_->setFocus(Qt::OtherFocusReason); }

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
