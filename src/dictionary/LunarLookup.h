#pragma once
#include <QDate>

class TQData;

// Solar birthday of someone `age` years old whose lunar birthday is `lunarDate`
// (month × 100 + day): the first day of the calendar table CNDate with that lunar date
// in the lunar year (current year − age). Invalid when the table has no such day or the
// query fails (the failure is logged).
QDate BirthdayFromLunar(TQData* data, int age, int lunarDate);
