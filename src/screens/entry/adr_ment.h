#pragma once

#include "ui/child_screen.h"

namespace adr {

// Placeholder until the screen is built.
class AdrMent : public ChildScreen {
    Q_OBJECT
public:
    explicit AdrMent(QWidget* parent = nullptr);
    void load();
    void afterShown() {}
};

}  // namespace adr
