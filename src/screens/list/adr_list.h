#pragma once

#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "store/db_error.h"
#include "ui/child_screen.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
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

    // Puts the focus into the extraction box, as a screen closing over the list does.
    void focusExtractionBox();

    ListGrid* grid() const { return grid_; }
    TextBox* nameSearchBox() const { return nameSearchBox_; }
    TextBox* extractionBox() const { return extractionBox_; }
    QPushButton* nameSearchButton() const { return nameSearchButton_; }
    QPushButton* extractButton() const { return extractButton_; }
    QPushButton* colourButton() const { return colourButton_; }
    PersonList& personList() const { return *list_; }
    PersonListModel* model() const { return model_; }

  signals:
    // A row was opened; SELECTED_NAME holds its name (empty for a new entry).
    void entryRequested();
    void colourSettingsRequested();
    // Contact files (.vcf, .csv) were dropped onto the screen, to be imported.
    void importFilesDropped(const QStringList& files);

  protected:
    void onResize() override;
    void applyColours() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void setColumnWidths();
    ListCondition condition() const;
    void display();  // ADR_DISP; throws DbError
    void gridDoubleClicked();
    // A change of the name-search box's text.
    void nameSearchTyped();
    void showCounts(std::int64_t shown, std::int64_t stored);
    void reportDbError(const DbError& error);
    void rowsUnreadable(const DbError& error);

    // In the order of the control list; each objectName is the control's own name.
    QObject* dataControl_;           // Adodc1
    ListGrid* grid_;                 // DataGrid1
    QTimer* searchAgainTimer_;       // Timer2
    QFrame* strip_;                  // Picture1
    QPushButton* nameSearchButton_;  // Command3
    TextBox* nameSearchBox_;         // Text2
    QPushButton* colourButton_;      // Command2
    TextBox* extractionBox_;         // Text1
    QPushButton* extractButton_;     // Command1

    std::unique_ptr<PersonList> list_;
    PersonListModel* model_;
    std::optional<DbError> unreadRows_;
    bool searchWaits_ = false;   // a change came while a composition was open
    bool holdRowsBack_ = false;  // while the screen loads
};

}  // namespace adr
