#pragma once
// The pieces the parameter pages' control sets are laid out with: a titled group holding a form,
// a labelled field in it (the label's object name is the field's followed by "Label"; camera texts
// show as plain text) and a check box on a row of its own. GUI thread only.

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QWidget;

namespace dud::devices {

// A group box with an empty form, named `name`, titled `text`.
QGroupBox* parameterGroup(QWidget* parent, const char* name, const char* text);

// Adds `field` (named `name`) with its label as a row of the group's form; returns the label.
QLabel* addParameterRow(QGroupBox* box, const char* name, const char* labelText, QWidget* field);

template <class Field>
Field* parameterField(QGroupBox* box, const char* name, const char* labelText, QLabel** label) {
    auto* field = new Field(box);
    *label = addParameterRow(box, name, labelText, field);
    return field;
}

QCheckBox* parameterCheck(QGroupBox* box, const char* name, const char* text);

} // namespace dud::devices
