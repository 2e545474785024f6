/*
 * Reads one person entry into three boxes and stores or deletes it. load() puts SELECTED_NAME into
 * the name box, and readEntry() looks up the phone and memo by that text. memo_ remembers the memo
 * as it was read, so store() can write an unedited one back unchanged. store() and remove() act on
 * the trimmed name in the box at that moment, not on the name that was loaded: storing under an
 * edited name leaves the loaded entry as it was. Both work through a PersonWrite and emit
 * entryChanged only after its commit.
 */
#include "screens/entry/adr_ment.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/trim.h"
#include "base/util_globals.h"
#include "store/colors.h"
#include "store/person_store.h"
#include "ui/help.h"
#include "ui/input_method.h"
#include "ui/palette.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"
#include "ui/twips.h"

namespace adr {

namespace {

// Characters, not UTF-16 units: "𠮷" is one.
qsizetype characterCount(QStringView text) {
    qsizetype n = 0;
    // A surrogate pair is counted by its high half alone, so the three units of "a𠮷" give 2.
    for (QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

template <typename W>
W* withSystemFrame(W* w) {
    keepSystemFrame(w);
    return w;
}

QPushButton* makeButton(const QString& caption, QWidget* parent) {
    return withSystemFrame(new QPushButton(caption, parent));
}

QLabel* makeLabel(const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setAutoFillBackground(true);
    return l;
}

}  // namespace

// Members are initialised in the order the class declares them. panel_ has to stay first there,
// because each control below takes it as its parent.
AdrMent::AdrMent(QWidget* parent)
    : ChildScreen(QStringLiteral("ADR_MENT"), parent),
      panel_(new QFrame(this)),
      memoBox_(withSystemFrame(new MemoBox(panel_))),
      phoneBox_(withSystemFrame(new TextBox(panel_))),
      nameBox_(withSystemFrame(new TextBox(panel_))),
      storeButton_(makeButton(QStringLiteral("登録"), panel_)),
      backButton_(makeButton(QStringLiteral("戻る"), panel_)),
      deleteButton_(makeButton(QStringLiteral("削除"), panel_)),
      memoLabel_(makeLabel(QStringLiteral("内容"), panel_)),
      phoneLabel_(makeLabel(QStringLiteral("電話"), panel_)),
      nameLabel_(makeLabel(QStringLiteral("名前"), panel_)) {
    setCaption(QStringLiteral("個人入力"));
    setTwipsGeometry(this, 0, 0, 9480, 6795);

    controls_.add(panel_, QStringLiteral("Picture1"), ControlKind::PictureBox);
    controls_.add(memoBox_, QStringLiteral("Text3"), ControlKind::TextBox);
    controls_.add(phoneBox_, QStringLiteral("Text2"), ControlKind::TextBox);
    controls_.add(nameBox_, QStringLiteral("Text1"), ControlKind::TextBox);
    controls_.add(storeButton_, QStringLiteral("Command2"), ControlKind::CommandButton);
    controls_.add(backButton_, QStringLiteral("Command1"), ControlKind::CommandButton);
    controls_.add(deleteButton_, QStringLiteral("Command3"), ControlKind::CommandButton);
    controls_.add(memoLabel_, QStringLiteral("Label3"), ControlKind::Label);
    controls_.add(phoneLabel_, QStringLiteral("Label2"), ControlKind::Label);
    controls_.add(nameLabel_, QStringLiteral("Label1"), ControlKind::Label);

    panel_->setFrameShape(QFrame::NoFrame);
    panel_->setAutoFillBackground(true);
    setTwipsGeometry(panel_, 0, 0, 9615, 6975);
    setTwipsGeometry(nameBox_, 1440, 240, 6375, 405);
    setTwipsGeometry(phoneBox_, 1440, 840, 6375, 405);
    setTwipsGeometry(memoBox_, 1455, 1440, 6375, 4935);
    setTwipsGeometry(backButton_, 8400, 0, 1095, 375);
    setTwipsGeometry(storeButton_, 8400, 3120, 1095, 375);
    setTwipsGeometry(deleteButton_, 8400, 6360, 1095, 375);
    // This label reaches to 1455 while its box begins at 1440, so they overlap by 15 twips; the
    // stacking order set below decides which one shows there.
    setTwipsGeometry(nameLabel_, 0, 240, 1455, 375);
    setTwipsGeometry(phoneLabel_, 0, 840, 1335, 375);
    setTwipsGeometry(memoLabel_, 0, 1440, 1335, 255);
    // Labels lie beneath the boxes they touch.
    for (QLabel* l : {memoLabel_, phoneLabel_, nameLabel_}) l->lower();

    memoBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the memo as it leaves the other boxes.
    memoBox_->setTabChangesFocus(true);
    // The phone is typed without the input method; the other boxes take Japanese.
    setInputMode(nameBox_, InputMode::Japanese);
    setInputMode(phoneBox_, InputMode::Off);
    setInputMode(memoBox_, InputMode::Japanese);
    // A screen reader names each box by the label beside it.
    const std::pair<QLabel*, QWidget*> labelled[] = {
        {nameLabel_, nameBox_}, {phoneLabel_, phoneBox_}, {memoLabel_, memoBox_}};
    for (const auto& [label, box] : labelled) {
        label->setBuddy(box);
        box->setAccessibleName(label->text());
    }

    // The controls are created in another order, memo first, so the tab order is set link by link.
    setTabOrder(nameBox_, phoneBox_);
    setTabOrder(phoneBox_, memoBox_);
    setTabOrder(memoBox_, backButton_);
    setTabOrder(backButton_, storeButton_);
    setTabOrder(storeButton_, deleteButton_);

    connect(backButton_, &QPushButton::clicked, this, &AdrMent::backRequested);
    connect(storeButton_, &QPushButton::clicked, this, &AdrMent::store);
    connect(deleteButton_, &QPushButton::clicked, this, &AdrMent::remove);

    installContextHelp(*this);
}

void AdrMent::load() {
    startLoad();
    // The name must be in the box before readEntry(), which takes it from there.
    nameBox_->setText(trimSpaces(SELECTED_NAME));
    readEntry();
    nameBox_->setFocus();
}

void AdrMent::applyColours() {
    applyColourRoles(this, {{QPalette::Window, SCREEN_BACK}});
    applyColourRoles(panel_, {{QPalette::Window, SCREEN_BACK}});
    for (QLabel* l : {nameLabel_, phoneLabel_, memoLabel_})
        applyColourRoles(l,
                         {{QPalette::Window, SCREEN_BACK}, {QPalette::WindowText, GUIDANCE_TEXT}});
    for (QWidget* box : std::initializer_list<QWidget*>{nameBox_, phoneBox_, memoBox_})
        applyColourRoles(box, {{QPalette::Base, INPUT_BACK}, {QPalette::Text, INPUT_TEXT}});
}

void AdrMent::readEntry() {
    // Stays empty when the read fails, and both boxes are then blanked just as for an empty
    // result; only the failure also disables the two buttons.
    std::optional<PersonEntry> entry;
    try {
        entry = readPerson(trimSpaces(nameBox_->text()));
    } catch (const DbError& e) {
        // Storing over an entry that could not be read would blank its phone and memo.
        storeButton_->setEnabled(false);
        deleteButton_->setEnabled(false);
        MSG(QStringLiteral("%1から読み込めませんでした（%2）。この画面では登録・削除できません")
                .arg(DB_FILE, e.reason()));
    }
    phoneBox_->setText(entry ? entry->phone : QString());
    // An empty memo goes through memo_ as well, so that no earlier entry's text stays remembered.
    memo_.load(*memoBox_, entry ? entry->memo : QString());
}

void AdrMent::onResize() { placePanel(panel_, PANEL_TOP_OFFSET); }

// Measures the trimmed text because that is what store() writes. At 255 characters or fewer the
// box is left untouched; above that the box gets the focus with the offending character selected.
bool AdrMent::fitsColumn(TextBox* box, const QString& what) {
    const QString all = box->text();
    const QString text = trimSpaces(all);
    if (characterCount(text) <= MAX_TEXT_LENGTH) return true;
    MSG(QStringLiteral("%1は%2文字以内で入力してください").arg(what).arg(MAX_TEXT_LENGTH));
    // The first character past the limit is selected, counted as characterCount
    // counts the trimmed text.
    qsizetype at = 0;
    while (at < all.size() && all[at] == u' ') ++at;
    // The position runs over the untrimmed text, as the selection needs. With two leading spaces
    // and 256 letters, at starts at 2 and stops at 257, which is the 256th letter.
    for (qsizetype n = 0; at < all.size(); ++at)
        if (!all[at].isLowSurrogate() && n++ == MAX_TEXT_LENGTH) break;
    // A character made of a surrogate pair is selected whole, never just its first half.
    const int units = at + 1 < all.size() && all[at + 1].isLowSurrogate() ? 2 : 1;
    focusWithSelection(box, static_cast<int>(at), units);
    return false;
}

void AdrMent::store() {
    if (!textsAccepted()) return;
    const QString name = trimSpaces(nameBox_->text());
    if (name.isEmpty()) {
        nameBox_->setFocus();
        MSG(QStringLiteral("名前を入力してください"));
        return;
    }
    const QString phone = trimSpaces(phoneBox_->text());
    // In the order the input check visits the boxes.
    if (!fitsColumn(phoneBox_, QStringLiteral("電話"))) return;
    if (!fitsColumn(nameBox_, QStringLiteral("名前"))) return;
    // For an unedited memo, trimSpaces() gets the stored text with its original line breaks, not
    // the box's version of them.
    const QString memo = trimSpaces(memo_.textToStore(*memoBox_));
    try {
        // Asked before the write begins, so no lock is held while the question is open.
        const bool confirmed = personExists(name);
        if (confirmed &&
            MSG(QStringLiteral("上書してよろしいですか?"), MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
        // The lookup made through this object decides between overwriting and inserting, whatever
        // the earlier one said: an entry confirmed for overwriting but deleted in the meantime is
        // inserted.
        PersonWrite write;
        if (write.exists(name)) {
            // Another program stored the name since the question: ask now after all.
            if (!confirmed && MSG(QStringLiteral("上書してよろしいですか?"),
                                  MsgButtons::OkCancel) != MsgAnswer::Ok)
                return;
            write.overwrite(name, phone, memo);
        } else {
            write.insert(name, phone, memo);
        }
        // Each return above leaves the write without a commit.
        write.commit();
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1に登録できませんでした（%2）").arg(DB_FILE, e.reason()));
        return;
    }
    // Emitted outside the try block, when the PersonWrite has already been destroyed, so whatever
    // rebuilds the list does not run inside the write.
    emit entryChanged(name);
}

void AdrMent::remove() {
    if (MSG(QStringLiteral("削除してよろしいですか?"), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // Unlike in store(), the question comes before the input check, and an empty name is not
    // stopped here but looked up like any other.
    if (!textsAccepted()) return;
    const QString name = trimSpaces(nameBox_->text());
    // Declared outside the try block so that the "no such name" message appears after the
    // PersonWrite is gone; shown inside, it would keep the write alive until the user answered.
    bool found = false;
    try {
        PersonWrite write;
        found = write.exists(name);
        if (found) {
            write.remove(name);
            write.commit();
        }
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1から削除できませんでした（%2）").arg(DB_FILE, e.reason()));
        return;
    }
    if (!found) {
        MSG(QStringLiteral("名前がありません"));
        nameBox_->setFocus();
        return;
    }
    emit entryChanged(name);
}

}  // namespace adr
