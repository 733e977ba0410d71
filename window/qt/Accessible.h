// What screen readers are told about our windows beyond what Qt works out
// from the widgets themselves.
#pragma once

#include <QAccessible>

class QWidget;

// From now on widget is reported with role (say QAccessible::AlertMessage
// for a notice the user must take in). Call it before anything has asked
// about the widget: Qt keeps the first answer.
void SetAccessibleRole(QWidget *widget, QAccessible::Role role);

// Tells screen readers that widget, just shown, is an alert to read out.
void AnnounceAlert(QWidget *widget);
