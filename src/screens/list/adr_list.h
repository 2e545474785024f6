#pragma once

#include <memory>
#include <optional>

#include "store/db_error.h"
#include "ui/child_screen.h"

class QFrame;
class QPushButton;
class QTimer;

namespace adr {

class ListGrid;
class PersonList;
class PersonListModel;
class TextBox;
struct ListCondition;

// ADR_LIST: every entry, or those holding the extraction words, in name order,
// with the shown and stored counts in the caption; the name search moves the
// current row to a typed name.
class AdrList : public ChildScreen {
    Q_OBJECT
  public:
    explicit AdrList(QWidget* parent = nullptr);
    ~AdrList() override;

    void load();
    // Called once the screen is open in the frame.
    void afterShown();

    // Re-runs the list for the extraction in force and shows it from its first row.
    void ADR_DISP();

    // The operations behind the buttons and boxes.
    void extraction();
    void nameSearch();

    ListGrid* grid() const { return dataGrid1_; }
    PersonList& personList() const { return *list_; }
    PersonListModel* model() const { return model_; }

  protected:
    void onResize() override;

  private:
    void applyColours();
    void setColumnWidths();
    ListCondition condition() const;
    void display();  // ADR_DISP; throws DbError
    void focusControl(int position);
    void gridDoubleClicked();
    void reportDbError(const DbError& error);
    void rowsUnreadable(const DbError& error);

    QObject* adodc1_;
    ListGrid* dataGrid1_;
    QTimer* timer2_;
    QFrame* picture1_;
    QPushButton* command3_;
    TextBox* text2_;
    QPushButton* command2_;
    TextBox* text1_;
    QPushButton* command1_;

    std::unique_ptr<PersonList> list_;
    PersonListModel* model_;
    std::optional<DbError> unreadRows_;
};

}  // namespace adr
