#include "ui/layout.h"

#include <QWidget>
#include <algorithm>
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

namespace {

bool isListed(const ControlList& controls, const QWidget* w) {
    for (const Control& c : controls)
        if (c.widget() == w) return true;
    return false;
}

bool holdsControls(const ControlList& controls, const QWidget* w) {
    for (const Control& c : controls)
        if (c.widget() && c.widget() != w && w->isAncestorOf(c.widget())) return true;
    return false;
}

// The rightmost buttons are designed to end at 9615 twips, a little past the
// design width, so their pixels would end one or more past the screen's right
// edge at every width. Making pixels of the twips, such a control is moved back
// inside by its overhang; its twips stay as scaled. Panels may reach past the
// edge, since what they hold is kept inside.
void keepInside(const ControlList& controls, float innerWidth) {
    const int limit = toPixels(innerWidth);
    for (const Control& c : controls) {
        QWidget* w = c.widget();
        if (!w || !isMeasuredKind(c.kind) || holdsControls(controls, w)) continue;
        int offset = 0;
        for (const QWidget* a = w->parentWidget(); a && isListed(controls, a);
             a = a->parentWidget())
            offset += a->x();
        const int over = offset + w->x() + w->width() - limit;
        if (over > 0) w->move(std::max(0, w->x() - over), w->y());
    }
}

}  // namespace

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
    keepInside(controls, innerWidth);
}

}  // namespace adr
