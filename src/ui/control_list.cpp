/*
 * Keeps controls in the order added and finds them by a linear search on name and index, holding
 * each through a QPointer, so a destroyed one reads as null.
 */
#include "ui/control_list.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace adr {

QWidget* Control::widget() const { return qobject_cast<QWidget*>(object.data()); }

QString Control::fullName() const {
    return index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(index);
}

// `object` must not be null. A repeated name and index is still appended, but lookups return the
// earlier entry.
QObject* ControlList::add(QObject* object, const QString& name, ControlKind kind, int index) {
    Control c{name, index, kind, object};
    object->setObjectName(c.fullName());
    controls_.push_back(c);
    return object;
}

// Both parts must match: "Option1" with index -1 does not find Option1(3).
int ControlList::positionOf(const QString& name, int index) const {
    for (int p = 0; p < count(); ++p)
        if (controls_[static_cast<size_t>(p)].name == name &&
            controls_[static_cast<size_t>(p)].index == index)
            return p;
    return -1;
}

QWidget* ControlList::widget(const QString& name, int index) const {
    const int p = positionOf(name, index);
    return p < 0 ? nullptr : at(p).widget();
}

QString controlText(const Control& control) {
    // Null once the control is destroyed; every cast then fails and the text is empty.
    QObject* o = control.object.data();
    if (auto* line = qobject_cast<QLineEdit*>(o)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(o)) return plain->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(o)) return combo->currentText();
    return {};
}

}  // namespace adr
