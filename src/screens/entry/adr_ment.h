#pragma once

#include "screens/entry/memo_text.h"
#include "ui/child_screen.h"

class QFrame;
class QLabel;
class QPushButton;

namespace adr {

class TextBox;
class MemoBox;

// The entry screen: shows one person entry and stores, overwrites or deletes it.
class AdrMent : public ChildScreen {
    Q_OBJECT
  public:
    explicit AdrMent(QWidget* parent = nullptr);

    // Records the design, takes the colours and the frame's size, and reads the
    // entry named by SELECTED_NAME.
    void load();

    // Longest name or phone text the person table takes, in characters.
    static constexpr qsizetype MAX_TEXT_LENGTH = 255;

  protected:
    void onResize() override;

  private:
    void applyColours();
    void readEntry();
    void store();
    void remove();
    void back();
    // False (after saying so) when the text is longer than its column allows.
    bool fitsColumn(const QString& text, QWidget* box, const QString& what);
    void focusControl(int position);
    // Rebuilds the list positioned at `name` and closes this screen.
    void returnToList(const QString& name);

    QFrame* picture1_;
    MemoBox* text3_;
    TextBox* text2_;
    TextBox* text1_;
    QPushButton* command2_;
    QPushButton* command1_;
    QPushButton* command3_;
    QLabel* label3_;
    QLabel* label2_;
    QLabel* label1_;
    MemoKeeper memo_;
};

}  // namespace adr
