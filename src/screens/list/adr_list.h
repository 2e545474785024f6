#pragma once

#include "ui/child_screen.h"

namespace adr {

// Placeholder until the screen is built.
class AdrList : public ChildScreen {
    Q_OBJECT
public:
    explicit AdrList(QWidget* parent = nullptr);
    void load();
    void afterShown() {}
};

}  // namespace adr
