#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

#include "ui/control_list.h"

class QWidget;

namespace adr {

// Lengths and cuts in bytes of code page 932.
std::int32_t LEN_BYTES(QStringView text);
QString RIGHT_BYTES(QStringView text, std::int32_t count);
QString MID_BYTES(QStringView text, std::int32_t start, std::int32_t length);

// Selects the whole text of a QLineEdit or QPlainTextEdit.
void SELECT_ALL_TEXT(QWidget* box);

// Input checks: 1 when refused (the message has been shown), 0 when acceptable.
std::int16_t CHECK_QUOTE_BAR(const QString& text);
std::int16_t PARSE_TERMS(const QString& text);
// Walks the text boxes of `controls` in order; on a refusal writes the failing
// control's position to `failedPosition` and returns 1.
std::int16_t CHECK_FORM_TEXT(const ControlList& controls, const QString& extractionName,
                             int& failedPosition);

}  // namespace adr
