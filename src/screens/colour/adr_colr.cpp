/*
 * Lets the user pick a colour for each role and store the scheme. A role is chosen by its radio
 * button or its sample, a swatch click then recolours that role's sample, and the store button
 * hands all ten colours to storeColourRow. CURRENT_ROLE links these clicks: the option and sample
 * handlers set it and the swatch handler reads it. sampleColours_ holds the numbers being edited
 * while the labels only show them, so setSample changes both together. The constructor builds the
 * controls, and load() must follow it to fill the samples.
 */
#include "screens/colour/adr_colr.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "screens/colour/click_label.h"
#include "store/colors.h"
#include "store/schema.h"
#include "ui/fonts.h"
#include "ui/help.h"
#include "ui/palette.h"
#include "ui/twips.h"

namespace adr {

namespace {

// Twips from the top of one role row to the next: row i starts at 165 + 600 * i, so row 7, the
// last one shown, starts at 4365 and ends at 4860.
constexpr double kRolePitch = 600;
// The two design heights are also the smallest heights fitTexts() gives the hints.
constexpr double kInstructionHeight = 375;
constexpr double kHelpHintHeight = 420;

void setBackground(QWidget* w, const QColor& colour) {
    setPaletteColour(w, QPalette::Window, colour);
    // Without this the widget would not paint its Window colour and the parent would show through.
    w->setAutoFillBackground(true);
}

void setForeground(QWidget* w, const QColor& colour) {
    setPaletteColour(w, QPalette::WindowText, colour);
}

// Buttons keep the system colours whatever the screen's background is: every
// role is set on the widget itself so nothing comes down from the panel.
void keepSystemColours(QWidget* w) {
    keepSystemPalette(w);
    w->setAutoFillBackground(true);
}

ClickLabel* borderedLabel(QWidget* parent) {
    auto* label = new ClickLabel(parent);
    // The sunken edge is drawn from the palette's Light and Dark colours, which load() adjusts on
    // the samples.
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
    panel_ = new QFrame(this);
    panel_->setFrameStyle(QFrame::NoFrame);
    panel_->setAutoFillBackground(true);
    panel_->setFocusPolicy(Qt::StrongFocus);
    controls_.add(panel_, QStringLiteral("Picture1"), ControlKind::PictureBox);
    setTwipsGeometry(panel_, 0, 0, 9720, 6975);

    // Controls are made for all ten roles though only the first eight are visible. The hidden two
    // are loaded and saved like the others, so the row that is stored carries a colour for them
    // too.
    for (int i = 0; i < ROLES; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(COLOR_COLUMNS[i]), panel_);
        keepSystemColours(option);
        controls_.add(option, QStringLiteral("Option1"), ControlKind::OptionButton, i);
        setTwipsGeometry(option, 615, 165 + kRolePitch * i, 1935, 495);
        option->setVisible(i < SHOWN_ROLES);
        connect(option, &QRadioButton::clicked, this, [this, i] { optionClicked(i); });
        roleOptions_[static_cast<size_t>(i)] = option;
    }
    // Agrees with CURRENT_ROLE starting at 0: swatchClicked() does nothing unless the current
    // role's option is the checked one.
    roleOptions_[0]->setChecked(true);

    for (int i = 0; i < ROLES; ++i) {
        ClickLabel* sample = borderedLabel(panel_);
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
            // Numbers run down each column and start at 2. Column 1, row 2 gives 2 + 3 * 1 + 2 =
            // 7, which is entry 5 of both swatches_ and PALETTE_COLOURS: black.
            const int index = PALETTE_FIRST + PALETTE_ROWS * c + r;
            ClickLabel* swatch = borderedLabel(panel_);
            setBackground(swatch, toQColor(paletteColour(index)));
            setForeground(swatch, windowText);
            controls_.add(swatch, QStringLiteral("Label1"), ControlKind::Label, index);
            // Swatches are 255 twips wide and high but only 240 apart, so neighbours overlap by 15
            // twips and leave no gap.
            setTwipsGeometry(swatch, 4440 + 240.0 * c, 3120 + 240.0 * r, 255, 255);
            // The index is captured by value because the loop is long over when a click arrives.
            connect(swatch, &ClickLabel::clicked, this, [this, index] { swatchClicked(index); });
            swatches_[static_cast<size_t>(index - PALETTE_FIRST)] = swatch;
        }
    }

    instructionLabel_ =
        new QLabel(QStringLiteral("ｵﾌﾟｼｮﾝﾎﾞﾀﾝを選択して下の配色ﾗﾍﾞﾙで色を設定して下さい"), panel_);
    instructionLabel_->setFont(minchoFont(9.75));
    instructionLabel_->setWordWrap(true);
    instructionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controls_.add(instructionLabel_, QStringLiteral("Label3"), ControlKind::Label);
    setTwipsGeometry(instructionLabel_, 3720, 2160, 5415, kInstructionHeight);

    helpHintLabel_ = new QLabel(
        QStringLiteral("※ﾍﾙﾌﾟは各画面の見たい項目上で[Shftｷｰ+ﾏｳｽ右ｸﾘｯｸ]操作によって表示されます"),
        panel_);
    helpHintLabel_->setFont(gothicFont(9.75));
    helpHintLabel_->setWordWrap(true);
    helpHintLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controls_.add(helpHintLabel_, QStringLiteral("Label4"), ControlKind::Label);
    setTwipsGeometry(helpHintLabel_, 390, 6375, 7830, kHelpHintHeight);

    backButton_ = new QPushButton(QStringLiteral("戻る"), panel_);
    keepSystemColours(backButton_);
    controls_.add(backButton_, QStringLiteral("Command1"), ControlKind::CommandButton);
    setTwipsGeometry(backButton_, 8400, 0, 1215, 495);
    connect(backButton_, &QPushButton::clicked, this, &AdrColr::backRequested);

    storeButton_ = new QPushButton(QStringLiteral("登録"), panel_);
    keepSystemColours(storeButton_);
    controls_.add(storeButton_, QStringLiteral("Command2"), ControlKind::CommandButton);
    setTwipsGeometry(storeButton_, 8400, 6360, 1215, 495);
    connect(storeButton_, &QPushButton::clicked, this, [this] { save(); });

    // Panel, back, store, then the roles.
    setTabOrder(panel_, backButton_);
    setTabOrder(backButton_, storeButton_);
    setTabOrder(storeButton_, roleOptions_[0]);
    for (int i = 1; i < ROLES; ++i)
        setTabOrder(roleOptions_[static_cast<size_t>(i - 1)], roleOptions_[static_cast<size_t>(i)]);
    panel_->setFocus();
}

void AdrColr::load() {
    LW_COMMON_GET();
    setLoaded();

    for (int i = 0; i < ROLES; ++i) {
        // Clears the text given at construction, so the sample shows nothing but its colour.
        samples_[static_cast<size_t>(i)]->setText(QString());
        setSample(i, colorNumber(i));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{this, panel_}) {
        applyColourRoles(w, {{QPalette::Window, SCREEN_BACK}});
        w->setAutoFillBackground(true);
    }
    // A sunken edge is drawn light below and right, dark above and left: on a light
    // background or a dark one, each edge takes black or white where its own colour
    // would not show.
    const QColor back = toQColor(colorNumber(SCREEN_BACK));
    // The edge colours are taken from the application palette, not from the sample, so a repeated
    // load() starts from the system's edges and not from ones it has already replaced.
    const QPalette system = QApplication::palette();
    for (ClickLabel* sample : samples_) {
        setPaletteColour(sample, QPalette::Light,
                         standingOut(system.color(QPalette::Light), Qt::black, back));
        setPaletteColour(sample, QPalette::Dark,
                         standingOut(system.color(QPalette::Dark), Qt::black, back));
    }
    for (QLabel* hint : {instructionLabel_, helpHintLabel_}) {
        applyColourRoles(hint,
                         {{QPalette::Window, SCREEN_BACK}, {QPalette::WindowText, GUIDANCE_TEXT}});
        hint->setAutoFillBackground(true);
    }
    CURRENT_ROLE = 0;
}

std::uint32_t AdrColr::sampleColour(int role) const {
    // A role outside 0 to 9 throws std::out_of_range; a negative one becomes a huge index in the
    // cast and is caught as well.
    return sampleColours_.at(static_cast<size_t>(role));
}

// The only writer of sampleColours_, which keeps the number that save() stores equal to the
// background on view.
void AdrColr::setSample(int role, std::uint32_t colour) {
    sampleColours_.at(static_cast<size_t>(role)) = colour;
    setBackground(samples_.at(static_cast<size_t>(role)), toQColor(colour));
}

void AdrColr::onResize() {
    // The top is handed over in single precision.
    placePanel(panel_, PANEL_TOP_OFFSET, true);
}

void AdrColr::fitTexts() {
    // A hint narrowed into more lines than its design height holds grows downwards.
    for (QLabel* hint : {instructionLabel_, helpHintLabel_}) {
        // The height is worked out afresh from the design height each time, so a hint that grew on
        // a narrow screen shrinks back when there is room again. For the first hint, 500 needed
        // twips give 500, and 200 give 375.
        const double design = hint == instructionLabel_ ? kInstructionHeight : kHelpHintHeight;
        const int needed = hint->heightForWidth(hint->width());
        setTwipsHeight(hint, std::max(design, toTwips(needed)));
    }
}

void AdrColr::optionClicked(int role) { CURRENT_ROLE = static_cast<std::int16_t>(role); }

void AdrColr::swatchClicked(int index) {
    if (!roleOptions_.at(static_cast<size_t>(CURRENT_ROLE))->isChecked()) return;
    setSample(CURRENT_ROLE, paletteColour(index));
}

void AdrColr::sampleClicked(int role) {
    QRadioButton* option = roleOptions_.at(static_cast<size_t>(role));
    // The options share one parent, so checking this one unchecks the others.
    option->setChecked(true);
    // setChecked() does not emit clicked, so the role has to be recorded by a direct call.
    optionClicked(role);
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

    // Reached only when storeColourRow() did not throw, so listeners never reload after a failed
    // save.
    emit coloursStored();
}

}  // namespace adr
