#include "screens/colour/adr_colr.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

#include "app/load_colors.h"
#include "app/screens.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "screens/colour/click_label.h"
#include "screens/list/adr_list.h"
#include "store/colors.h"
#include "store/schema.h"
#include "ui/fonts.h"
#include "ui/help.h"
#include "ui/palette.h"
#include "ui/twips.h"

namespace adr {

namespace {

constexpr double kRolePitch = 600;

void setBackground(QWidget* w, const QColor& colour) {
    setPaletteColour(w, QPalette::Window, colour);
    w->setAutoFillBackground(true);
}

void setForeground(QWidget* w, const QColor& colour) {
    setPaletteColour(w, QPalette::WindowText, colour);
}

// Buttons keep the system colours whatever the screen's background is: every
// role is set on the widget itself so nothing comes down from the panel.
void keepSystemColours(QWidget* w) {
    const QPalette system = QApplication::palette(w);
    QPalette own;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            own.setColor(group, role, system.color(group, role));
        }
    }
    w->setPalette(own);
    w->setAutoFillBackground(true);
}

ClickLabel* borderedLabel(QWidget* parent) {
    auto* label = new ClickLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    return label;
}

}  // namespace

AdrColr::AdrColr(QWidget* parent) : ChildScreen(QStringLiteral("ADR_COLR"), parent) {
    setCaption(QStringLiteral("配色"));
    buildControls();
    installContextHelp(*this);
}

void AdrColr::buildControls() {
    picture1_ = new QFrame(this);
    picture1_->setFrameStyle(QFrame::NoFrame);
    picture1_->setAutoFillBackground(true);
    picture1_->setFocusPolicy(Qt::StrongFocus);
    controls_.add(picture1_, QStringLiteral("Picture1"), ControlKind::PictureBox);
    setTwipsGeometry(picture1_, 0, 0, 9720, 6975);

    for (int i = 0; i < ROLES; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(COLOR_COLUMNS[i]), picture1_);
        keepSystemColours(option);
        controls_.add(option, QStringLiteral("Option1"), ControlKind::OptionButton, i);
        setTwipsGeometry(option, 615, 165 + kRolePitch * i, 1935, 495);
        option->setVisible(i < SHOWN_ROLES);
        connect(option, &QRadioButton::clicked, this, [this, i] { optionClicked(i); });
        options_[static_cast<size_t>(i)] = option;
    }
    options_[0]->setChecked(true);

    for (int i = 0; i < ROLES; ++i) {
        ClickLabel* sample = borderedLabel(picture1_);
        sample->setText(QStringLiteral("Label2"));
        controls_.add(sample, QStringLiteral("Label2"), ControlKind::Label, i);
        setTwipsGeometry(sample, 2775, 165 + kRolePitch * i, 615, 495);
        sample->setVisible(i < SHOWN_ROLES);
        connect(sample, &ClickLabel::clicked, this, [this, i] { sampleClicked(i); });
        samples_[static_cast<size_t>(i)] = sample;
    }

    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    for (int c = 0; c < PALETTE_COLUMNS; ++c) {
        for (int r = 0; r < PALETTE_ROWS; ++r) {
            const int index = PALETTE_FIRST + PALETTE_ROWS * c + r;
            ClickLabel* swatch = borderedLabel(picture1_);
            setBackground(swatch, toQColor(paletteColour(index)));
            setForeground(swatch, windowText);
            controls_.add(swatch, QStringLiteral("Label1"), ControlKind::Label, index);
            setTwipsGeometry(swatch, 4440 + 240.0 * c, 3120 + 240.0 * r, 255, 255);
            connect(swatch, &ClickLabel::clicked, this, [this, index] { swatchClicked(index); });
            swatches_[static_cast<size_t>(index - PALETTE_FIRST)] = swatch;
        }
    }

    label3_ = new QLabel(QStringLiteral("ｵﾌﾟｼｮﾝﾎﾞﾀﾝを選択して下の配色ﾗﾍﾞﾙで色を設定して下さい"),
                         picture1_);
    label3_->setFont(minchoFont(9.75));
    label3_->setWordWrap(true);
    label3_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controls_.add(label3_, QStringLiteral("Label3"), ControlKind::Label);
    setTwipsGeometry(label3_, 3720, 2160, 5415, 375);

    label4_ = new QLabel(
        QStringLiteral("※ﾍﾙﾌﾟは各画面の見たい項目上で[Shftｷｰ+ﾏｳｽ右ｸﾘｯｸ]操作によって表示されます"),
        picture1_);
    label4_->setFont(gothicFont(9.75));
    label4_->setWordWrap(true);
    label4_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controls_.add(label4_, QStringLiteral("Label4"), ControlKind::Label);
    setTwipsGeometry(label4_, 390, 6375, 7830, 420);

    command1_ = new QPushButton(QStringLiteral("戻る"), picture1_);
    keepSystemColours(command1_);
    controls_.add(command1_, QStringLiteral("Command1"), ControlKind::CommandButton);
    setTwipsGeometry(command1_, 8400, 0, 1215, 495);
    connect(command1_, &QPushButton::clicked, this, [this] { back(); });

    command2_ = new QPushButton(QStringLiteral("登録"), picture1_);
    keepSystemColours(command2_);
    controls_.add(command2_, QStringLiteral("Command2"), ControlKind::CommandButton);
    setTwipsGeometry(command2_, 8400, 6360, 1215, 495);
    connect(command2_, &QPushButton::clicked, this, [this] { save(); });

    // Panel, back, store, then the roles.
    setTabOrder(picture1_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, options_[0]);
    for (int i = 1; i < ROLES; ++i)
        setTabOrder(options_[static_cast<size_t>(i - 1)], options_[static_cast<size_t>(i)]);
    picture1_->setFocus();
}

void AdrColr::load() {
    LW_COMMON_GET();
    setLoaded();

    for (int i = 0; i < ROLES; ++i) {
        samples_[static_cast<size_t>(i)]->setText(QString());
        setSample(i, colorNumber(i));
    }
    const QColor back = toQColor(colorNumber(SCREEN_BACK));
    const QColor guidance = toQColor(colorNumber(GUIDANCE_TEXT));
    setBackground(this, back);
    setBackground(picture1_, back);
    for (QLabel* hint : {label3_, label4_}) {
        setBackground(hint, back);
        setForeground(hint, guidance);
    }
    CURRENT_ROLE = 0;
}

std::uint32_t AdrColr::sampleColour(int role) const {
    return sampleColours_.at(static_cast<size_t>(role));
}

void AdrColr::setSample(int role, std::uint32_t colour) {
    sampleColours_.at(static_cast<size_t>(role)) = colour;
    setBackground(samples_.at(static_cast<size_t>(role)), toQColor(colour));
}

void AdrColr::onResize() {
    try {
        LW_COMMON_PUT();
    } catch (...) {
        // A re-layout that stops half-way leaves the rest until the next resize.
    }
    const auto top =
        static_cast<float>(fullHeightTwips() / 2 - twipsHeight(picture1_) / 2 + PANEL_TOP_OFFSET);
    setTwipsTop(picture1_, top);
}

void AdrColr::optionClicked(int role) { CURRENT_ROLE = static_cast<std::int16_t>(role); }

void AdrColr::swatchClicked(int index) {
    if (!options_.at(static_cast<size_t>(CURRENT_ROLE))->isChecked()) return;
    setSample(CURRENT_ROLE, paletteColour(index));
}

void AdrColr::sampleClicked(int role) {
    QRadioButton* option = options_.at(static_cast<size_t>(role));
    option->setChecked(true);
    optionClicked(role);
}

void AdrColr::back() {
    CLOSE_SCREEN(this);
    AdrList* list = ADR_LIST_FORM();
    if (!list) return;
    if (QWidget* text1 = list->control(QStringLiteral("Text1")))
        text1->setFocus(Qt::OtherFocusReason);
}

void AdrColr::save() {
    std::array<std::uint32_t, ROLES> colours{};
    for (int i = 0; i < ROLES; ++i) colours[static_cast<std::size_t>(i)] = sampleColour(i);
    try {
        storeColourRow(colours);
    } catch (const DbError& e) {
        // Nothing was stored; the picked colours stay on the screen for another try.
        MSG(QStringLiteral("%1に配色を登録できませんでした（%2）").arg(DB_FILE, e.reason()));
        return;
    }

    UNLOAD_ADR_LIST();
    LOAD_COLORS();
    if (PROGRAM_ENDED()) return;
    SHOW_ADR_LIST();
    CLOSE_SCREEN(this);
}

}  // namespace adr
