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

  protected:
    void onResize() override;

  private:
    void buildControls();
    void optionClicked(int role);
    void swatchClicked(int index);
    void sampleClicked(int role);
    void back();
    void save();
    void setSample(int role, std::uint32_t colour);

    // Role whose sample the next swatch click colours.
    std::int16_t CURRENT_ROLE = 0;

    QFrame* picture1_ = nullptr;
    std::array<QRadioButton*, ROLES> options_{};
    std::array<ClickLabel*, ROLES> samples_{};
    std::array<ClickLabel*, PALETTE_SIZE> swatches_{};
    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    std::array<std::uint32_t, ROLES> sampleColours_{};
};

}  // namespace adr
