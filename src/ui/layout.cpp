#include "ui/layout.h"

#include <stdexcept>

#include "base/util_globals.h"
#include "ui/twips.h"

namespace adr {

bool isMeasuredKind(ControlKind kind) {
    switch (kind) {
        case ControlKind::TextBox:
        case ControlKind::Label:
        case ControlKind::ComboBox:
        case ControlKind::CommandButton:
        case ControlKind::OptionButton:
        case ControlKind::CheckBox:
        case ControlKind::PictureBox: return true;
        default: return false;
    }
}

void LW_COMMON_GET(const ControlList& controls, LayoutRecord& record) {
    for (int p = 0; p < controls.count(); ++p) {
        const Control& c = controls.at(p);
        if (!isMeasuredKind(c.kind)) continue;
        if (p >= LayoutRecord::SIZE) throw std::out_of_range("layout record is full");
        const QWidget* w = c.widget();
        if (!w) continue;
        record.LW_LEFT[static_cast<size_t>(p)] = static_cast<float>(twipsLeft(w));
        record.LW_WIDTH[static_cast<size_t>(p)] = static_cast<float>(twipsWidth(w));
    }
}

void LW_COMMON_PUT(const ControlList& controls, const LayoutRecord& record, float innerWidth) {
    for (int p = 0; p < controls.count(); ++p) {
        const Control& c = controls.at(p);
        if (!isMeasuredKind(c.kind)) continue;
        if (p >= LayoutRecord::SIZE) throw std::out_of_range("layout record is full");
        QWidget* w = c.widget();
        if (!w) continue;
        const auto i = static_cast<size_t>(p);
        // Quotient first, in single precision, as the design values were measured.
        const float left = (record.LW_LEFT[i].value_or(0.0f) / BASE_WIDTH) * innerWidth;
        const float width = (record.LW_WIDTH[i].value_or(0.0f) / BASE_WIDTH) * innerWidth;
        setTwipsLeft(w, left);
        setTwipsWidth(w, width);
    }
}

}  // namespace adr
