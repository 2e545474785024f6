#pragma once

#include <array>
#include <optional>

#include "ui/control_list.h"

namespace adr {

// Design left edges and widths of a screen's controls, by position in its
// control list.
struct LayoutRecord {
    static constexpr int SIZE = 201;
    std::array<std::optional<float>, SIZE> LW_LEFT{};
    std::array<std::optional<float>, SIZE> LW_WIDTH{};
};

bool isMeasuredKind(ControlKind kind);

// Records the design geometry; throws std::out_of_range for a measured control
// beyond the record.
void LW_COMMON_GET(const ControlList& controls, LayoutRecord& record);
// Sets each measured control's left and width to record / BASE_WIDTH x width.
void LW_COMMON_PUT(const ControlList& controls, const LayoutRecord& record, float innerWidth);

}  // namespace adr
