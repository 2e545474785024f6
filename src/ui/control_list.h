#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace adr {

// Kinds of controls as the layout and the input check tell them apart.
enum class ControlKind {
    TextBox,
    ComboBox,
    Label,
    CommandButton,
    OptionButton,
    CheckBox,
    PictureBox,
    DataGrid,
    ListBox,
    Timer,
    DataControl,
};

struct Control {
    QString name;    // "Text1", "Option1"
    int index = -1;  // member of a control array, else -1
    ControlKind kind;
    QPointer<QObject> object;

    QWidget* widget() const;
    QString fullName() const;  // "Option1(3)"
};

// A screen's controls in the order of its definition. The proportional layout,
// the input check and the context help walk this list.
class ControlList {
  public:
    // Adds the control, sets its object name and returns it for chaining.
    QObject* add(QObject* object, const QString& name, ControlKind kind, int index = -1);

    int count() const { return static_cast<int>(controls_.size()); }
    const Control& at(int position) const { return controls_.at(static_cast<size_t>(position)); }
    // Position of the named control, -1 when absent.
    int positionOf(const QString& name, int index = -1) const;
    QWidget* widget(const QString& name, int index = -1) const;

    auto begin() const { return controls_.begin(); }
    auto end() const { return controls_.end(); }

  private:
    std::vector<Control> controls_;
};

// Text of a text box or combo box; empty for other kinds.
QString controlText(const Control& control);

}  // namespace adr
