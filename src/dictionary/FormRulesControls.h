#pragma once

#include <QStringList>

class QWidget;

// The controls of a generated customer form that the field rules reach: the lunar
// birthday of the birth-date box and the post-code drop-down. Every window that shows
// such a form answers the rules through these.
class TFormRulesControls {
public:
    // Selects lunar month 1–12 and day 1–30 of the birth-date box; 0 selects the blank entry.
    static void SetLunar(QWidget* form, int month, int day);
    // The selected lunar month and day; false when either list has its blank entry.
    static bool Lunar(QWidget* form, int* month, int* day);
    // Replaces the items of the post-code drop-down, keeping its text.
    static void SetPostCodeItems(QWidget* form, const QStringList& items);
};
