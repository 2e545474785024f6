#include "screens/entry/adr_ment.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/main_window.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/trim.h"
#include "base/util_globals.h"
#include "store/colors.h"
#include "store/person_store.h"
#include "ui/help.h"
#include "ui/palette.h"
#include "ui/text_boxes.h"
#include "ui/text_utils.h"
#include "ui/twips.h"

namespace adr {

namespace {

// Characters, not UTF-16 units: "𠮷" is one.
qsizetype characterCount(QStringView text) {
    qsizetype n = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

void setColours(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, int>> roles) {
    for (const auto& [paletteRole, colourRole] : roles) setPaletteRole(w, paletteRole, colourRole);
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

AdrMent::AdrMent(QWidget* parent)
    : ChildScreen(QStringLiteral("ADR_MENT"), parent),
      picture1_(new QFrame(this)),
      text3_(withSystemFrame(new MemoBox(picture1_))),
      text2_(withSystemFrame(new TextBox(picture1_))),
      text1_(withSystemFrame(new TextBox(picture1_))),
      command2_(makeButton(QStringLiteral("登録"), picture1_)),
      command1_(makeButton(QStringLiteral("戻る"), picture1_)),
      command3_(makeButton(QStringLiteral("削除"), picture1_)),
      label3_(makeLabel(QStringLiteral("内容"), picture1_)),
      label2_(makeLabel(QStringLiteral("電話"), picture1_)),
      label1_(makeLabel(QStringLiteral("名前"), picture1_)) {
    setCaption(QStringLiteral("個人入力"));
    setTwipsGeometry(this, 0, 0, 9480, 6795);

    controls_.add(picture1_, QStringLiteral("Picture1"), ControlKind::PictureBox);
    controls_.add(text3_, QStringLiteral("Text3"), ControlKind::TextBox);
    controls_.add(text2_, QStringLiteral("Text2"), ControlKind::TextBox);
    controls_.add(text1_, QStringLiteral("Text1"), ControlKind::TextBox);
    controls_.add(command2_, QStringLiteral("Command2"), ControlKind::CommandButton);
    controls_.add(command1_, QStringLiteral("Command1"), ControlKind::CommandButton);
    controls_.add(command3_, QStringLiteral("Command3"), ControlKind::CommandButton);
    controls_.add(label3_, QStringLiteral("Label3"), ControlKind::Label);
    controls_.add(label2_, QStringLiteral("Label2"), ControlKind::Label);
    controls_.add(label1_, QStringLiteral("Label1"), ControlKind::Label);

    picture1_->setFrameShape(QFrame::NoFrame);
    picture1_->setAutoFillBackground(true);
    setTwipsGeometry(picture1_, 0, 0, 9615, 6975);
    setTwipsGeometry(text1_, 1440, 240, 6375, 405);
    setTwipsGeometry(text2_, 1440, 840, 6375, 405);
    setTwipsGeometry(text3_, 1455, 1440, 6375, 4935);
    setTwipsGeometry(command1_, 8400, 0, 1095, 375);
    setTwipsGeometry(command2_, 8400, 3120, 1095, 375);
    setTwipsGeometry(command3_, 8400, 6360, 1095, 375);
    setTwipsGeometry(label1_, 0, 240, 1455, 375);
    setTwipsGeometry(label2_, 0, 840, 1335, 375);
    setTwipsGeometry(label3_, 0, 1440, 1335, 255);
    // Labels lie beneath the boxes they touch.
    for (QLabel* l : {label3_, label2_, label1_}) l->lower();

    text3_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text3_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the memo as it leaves the other boxes.
    text3_->setTabChangesFocus(true);
    // The phone is typed without the input method; the other boxes keep it.
    text2_->setAttribute(Qt::WA_InputMethodEnabled, false);

    setTabOrder(text1_, text2_);
    setTabOrder(text2_, text3_);
    setTabOrder(text3_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, command3_);

    connect(command1_, &QPushButton::clicked, this, &AdrMent::back);
    connect(command2_, &QPushButton::clicked, this, &AdrMent::store);
    connect(command3_, &QPushButton::clicked, this, &AdrMent::remove);

    installContextHelp(*this);
}

void AdrMent::load() {
    LW_COMMON_GET();
    setLoaded();
    applyColours();
    if (const AdrMain* frame = ADR_MAIN_FORM())
        setGeometry(0, 0, toPixels(frame->clientWidthTwips()),
                    toPixels(frame->clientHeightTwips()));
    text1_->setText(trimSpaces(SELECTED_NAME));
    readEntry();
    text1_->setFocus();
}

void AdrMent::applyColours() {
    setColours(this, {{QPalette::Window, SCREEN_BACK}});
    setColours(picture1_, {{QPalette::Window, SCREEN_BACK}});
    for (QLabel* l : {label1_, label2_, label3_})
        setColours(l, {{QPalette::Window, SCREEN_BACK}, {QPalette::WindowText, GUIDANCE_TEXT}});
    for (QWidget* box : std::initializer_list<QWidget*>{text1_, text2_, text3_})
        setColours(box, {{QPalette::Base, INPUT_BACK}, {QPalette::Text, INPUT_TEXT}});
}

void AdrMent::readEntry() {
    std::optional<PersonEntry> entry;
    try {
        entry = readPerson(trimSpaces(text1_->text()));
    } catch (const DbError& e) {
        // Storing over an entry that could not be read would blank its phone and memo.
        command2_->setEnabled(false);
        command3_->setEnabled(false);
        MSG(QStringLiteral("%1から読み込めませんでした（%2）。この画面では登録・削除できません")
                .arg(DB_FILE, e.reason()));
    }
    text2_->setText(entry ? entry->phone : QString());
    memo_.load(*text3_, entry ? entry->memo : QString());
}

void AdrMent::onResize() {
    try {
        LW_COMMON_PUT();
    } catch (...) {
        // A failed re-layout leaves the rest as it was until the next resize.
    }
    setTwipsTop(picture1_, fullHeightTwips() / 2 - twipsHeight(picture1_) / 2 + PANEL_TOP_OFFSET);
}

void AdrMent::focusControl(int position) {
    if (QWidget* w = controls_.at(position).widget()) w->setFocus();
}

bool AdrMent::fitsColumn(const QString& text, QWidget* box, const QString& what) {
    if (characterCount(text) <= MAX_TEXT_LENGTH) return true;
    box->setFocus();
    MSG(QStringLiteral("%1は%2文字以内で入力してください").arg(what).arg(MAX_TEXT_LENGTH));
    return false;
}

void AdrMent::store() {
    int failed = 0;
    if (CHECK_FORM_TEXT(controls_, QString(), failed) != 0) {
        focusControl(failed);
        return;
    }
    const QString name = trimSpaces(text1_->text());
    if (name.isEmpty()) {
        text1_->setFocus();
        MSG(QStringLiteral("名前を入力してください"));
        return;
    }
    const QString phone = trimSpaces(text2_->text());
    // In the order the input check visits the boxes.
    if (!fitsColumn(phone, text2_, QStringLiteral("電話"))) return;
    if (!fitsColumn(name, text1_, QStringLiteral("名前"))) return;
    const QString memo = trimSpaces(memo_.textToStore(*text3_));
    try {
        // Asked before the write begins, so no lock is held while the question is open.
        const bool confirmed = personExists(name);
        if (confirmed &&
            MSG(QStringLiteral("上書してよろしいですか?"), MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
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
        write.commit();
    } catch (const DbError& e) {
        MSG(QStringLiteral("%1に登録できませんでした（%2）").arg(DB_FILE, e.reason()));
        return;
    }
    returnToList(name);
}

void AdrMent::remove() {
    if (MSG(QStringLiteral("削除してよろしいですか?"), MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    int failed = 0;
    if (CHECK_FORM_TEXT(controls_, QString(), failed) != 0) {
        focusControl(failed);
        return;
    }
    const QString name = trimSpaces(text1_->text());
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
        text1_->setFocus();
        return;
    }
    returnToList(name);
}

void AdrMent::back() { CLOSE_SCREEN(this); }

void AdrMent::returnToList(const QString& name) {
    JUMP_NAME = name;
    JUMP_PENDING = 1;
    UNLOAD_ADR_LIST();
    SHOW_ADR_LIST();
    if (PROGRAM_ENDED()) return;
    CLOSE_SCREEN(this);
}

}  // namespace adr
