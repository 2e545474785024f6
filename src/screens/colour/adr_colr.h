#pragma once

#include <array>
#include <cstdint>

#include "screens/colour/colour_palette.h"
#include "ui/child_screen.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace adr {

class ClickLabel;

// The colour settings screen: picks a colour per role from the palette and
// stores the scheme. The colours being edited live only in the samples until
// "登録".
class AdrColr : public ChildScreen {
    Q_OBJECT
  public:
    static constexpr int ROLES = 10;
    static constexpr int SHOWN_ROLES = 8;

    explicit AdrColr(QWidget* parent = nullptr);

    void load();

    std::int16_t currentRole() const { return CURRENT_ROLE; }
    // Colour number sample Label2(role) shows, as loaded or picked.
    std::uint32_t sampleColour(int role) const;

    QPushButton* backButton() const { return backButton_; }
    QPushButton* storeButton() const { return storeButton_; }

  signals:
    // The scheme was stored: the colours are to be reloaded and the list rebuilt.
    void coloursStored();
    void backRequested();

  protected:
    void onResize() override;
    void fitTexts() override;

  private:
    void buildControls();
    void optionClicked(int role);
    void swatchClicked(int index);
    void sampleClicked(int role);
    void save();
    void setSample(int role, std::uint32_t colour);

    // Role whose sample the next swatch click colours.
    std::int16_t CURRENT_ROLE = 0;

    // Each objectName is the control's own name.
    QFrame* panel_ = nullptr;                           // Picture1
    std::array<QRadioButton*, ROLES> roleOptions_{};    // Option1(0..9)
    std::array<ClickLabel*, ROLES> samples_{};          // Label2(0..9)
    std::array<ClickLabel*, PALETTE_SIZE> swatches_{};  // Label1(2..49)
    QLabel* instructionLabel_ = nullptr;                // Label3
    QLabel* helpHintLabel_ = nullptr;                   // Label4
    QPushButton* backButton_ = nullptr;                 // Command1
    QPushButton* storeButton_ = nullptr;                // Command2
    std::array<std::uint32_t, ROLES> sampleColours_{};
};

}  // namespace adr
