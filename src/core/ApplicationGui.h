#pragma once
#include <QApplication>

#include <exception>

// The program's application object: every exception that escapes an event handler
// ends in HandleException() instead of ending the program.
//   - TConvertError (a text that is not a valid date, time or number):
//     ShowError("输入的时间格式错误。").
//   - anything else: "ApplicationEventsException " + class name + ": " + text to the
//     daily log, and, unless it is a TSilentAbort, a second line with the SQL text of
//     Query_Temp + ":" + the last progress value of the start. The user sees nothing.
class TNorvaleApplication : public QApplication {
    Q_OBJECT
public:
    TNorvaleApplication(int& argc, char** argv);
    ~TNorvaleApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;

    static void HandleException(std::exception_ptr error);

    // The interface font: WenQuanYi Micro Hei (or Noto Sans CJK SC) at 10 points when
    // installed; otherwise Qt's choice.
    static void UseChineseFont();
    // Qt's own texts (file choosers, standard buttons) in Chinese: installs the
    // qtbase_zh_CN translation. False, with a line in the daily log, when it is missing.
    static bool UseChineseTranslations();
};
