// The main window: the magnetic card reader. A card swiped is looked up through the
// card box of the quick find, and the first customer found is opened; while the
// attendance window takes attendance, the card is recorded there instead.
#include "Form_Main.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "sales/Form_Attend.h"
#include "sales/MagCard.h"

#include <QComboBox>
#include <QLineEdit>

#include <exception>

void TForm_Main::InitMagCard()
{
    if (!FData->Settings.MagCard || FMagCard)
        return;
    try {
        FMagCard = new TMagCard(TMagCardSettings::Read(TIniFile(Paths::IniFile())), this);
        connect(FMagCard, &TMagCard::OnRead, this, [this](const QString& cardNo, const QString& value) {
            safely("MagCardRead", [&] { MagCardRead(cardNo, value); });
        });
        WriteLog(QStringLiteral("InitMagCard:ok"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("InitMagCard:") + QString::fromUtf8(e.what()));
    }
}

void TForm_Main::DestroyMagCard()
{
    try {
        delete FMagCard;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("DestroyMagCard:") + QString::fromUtf8(e.what()));
    }
    FMagCard = nullptr;
}

void TForm_Main::MagCardRead(const QString& cardNo, const QString& value)
{
    if (::MagCard::IsTestCard(cardNo, value))
        WriteLog(QStringLiteral("TESTCARD:") + cardNo + QLatin1Char(' ') + value);
    const QString number = ::MagCard::NumberToFind(cardNo, value);
    if (number.isEmpty())
        return;
    // While the attendance window takes attendance, the card is its member's record.
    if (FAttendForm && FAttendForm->InAttendMode()) {
        FAttendForm->CardSwiped(number);
        return;
    }
    // From the terminal or log page the customers are searched.
    if (!TMainPresenter::IsListView(ViewNumber()))
        ChooseView(0);
    FNameEdit->clear();
    FTelEdit->clear();
    FWorkUnitEdit->clear();
    FTypeBox->setCurrentIndex(0);  // the empty type
    FCardEdit->setText(number);
    QuickFind();
    if (!FList->Active() || FList->IsEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有找到会员卡号：") + number);
        return;
    }
    FList->First();
    EditRecord(false);
}
