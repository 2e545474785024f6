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

    // Records the design, takes the colours, fills the client area and reads the
    // entry named by SELECTED_NAME.
    void load();

    // Longest name or phone text the person table takes, in characters.
    static constexpr qsizetype MAX_TEXT_LENGTH = 255;

    TextBox* nameBox() const { return nameBox_; }
    TextBox* phoneBox() const { return phoneBox_; }
    MemoBox* memoBox() const { return memoBox_; }
    QPushButton* storeButton() const { return storeButton_; }
    QPushButton* backButton() const { return backButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }

  signals:
    // The entry `name` was stored or deleted: the list is to be rebuilt on it.
    void entryChanged(const QString& name);
    void backRequested();

  protected:
    void onResize() override;
    void applyColours() override;

  private:
    void readEntry();
    void store();
    void remove();
    // False (after saying so) when the box's trimmed text is longer than its column
    // allows.
    bool fitsColumn(TextBox* box, const QString& what);

    // In the order of the control list; each objectName is the control's own name.
    QFrame* panel_;              // Picture1
    MemoBox* memoBox_;           // Text3
    TextBox* phoneBox_;          // Text2
    TextBox* nameBox_;           // Text1
    QPushButton* storeButton_;   // Command2
    QPushButton* backButton_;    // Command1
    QPushButton* deleteButton_;  // Command3
    QLabel* memoLabel_;          // Label3
    QLabel* phoneLabel_;         // Label2
    QLabel* nameLabel_;          // Label1
    MemoKeeper memo_;
};

}  // namespace adr
