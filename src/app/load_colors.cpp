/*
 * Loads the colours and, if that throws, shows the reason and ends the program.
 */
#include "app/load_colors.h"

#include "base/globals.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "store/colors.h"

namespace adr {

void LOAD_COLORS() {
    try {
        readColourTable();
    } catch (const ColourLoadError& e) {
        // The failed step picks the wording: opening the file, or reading the table in it.
        const QString what = e.step() == ColourLoadError::Step::Open
                                 ? QStringLiteral("配色を読み込めません")
                                 : QStringLiteral("配色の表（設定）を読み込めません");
        MSG(QStringLiteral("%1の%2（%3）。処理を続行できないので終了します")
                .arg(DB_FILE, what, e.reason()));
        END_PROGRAM();
    }
}

}  // namespace adr
