/*
 * Routes every exception that escapes Qt's event dispatch into one handler, so that a failing slot
 * or event handler is logged or reported instead of ending the program. notify() catches anything,
 * and HandleException() rethrows it to pick a report by its type. Log lines name the thrown type,
 * demangled through the C++ ABI. The two static helpers set the interface font and load Qt's
 * Chinese translation; they work on the running application, so they belong after it is
 * constructed.
 */
#include "ApplicationGui.h"

#include "Log.h"
#include "Messages.h"
#include "QData.h"
#include "Splash.h"

#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// __cxa_demangle returns a malloc'd buffer, which the unique_ptr frees with std::free; when
// demangling fails (nonzero status or null), the raw mangled name is logged instead.
QString className(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

// The SQL of the temporary query is empty when there is no TQData instance or it has no
// Query_Temp.
void logError(const QString& name, const QString& text, bool silent)
{
    WriteLog(QStringLiteral("ApplicationEventsException ") + name + QStringLiteral(": ") + text);
    if (silent)
        return;
    TQData* data = TQData::Instance();
    const QString sql = data && data->Query_Temp() ? data->Query_Temp()->SQL() : QString();
    WriteLog(sql + QLatin1Char(':') + QString::number(Splash::LastProgressValue()));
}

}  // namespace

TNorvaleApplication::TNorvaleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

TNorvaleApplication::~TNorvaleApplication() = default;

// Returning false after a caught exception treats the event as not handled.
bool TNorvaleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
    }
    return false;
}

void TNorvaleApplication::HandleException(std::exception_ptr error)
{
    if (!error)
        return;
    // The outer try keeps reporting itself (demangling, logging, a message box) from throwing back
    // into notify().
    try {
        try {
            // Catch clauses are tried in order, so TSilentAbort is tested before TNorvaleError and
            // std::exception only after both.
            std::rethrow_exception(error);
        } catch (const TConvertError&) {
            Messages::ShowError(QStringLiteral("输入的时间格式错误。"));
        } catch (const TSilentAbort& e) {
            logError(className(typeid(e)), e.Text(), true);
        } catch (const TNorvaleError& e) {
            logError(className(typeid(e)), e.Text(), false);
        } catch (const std::exception& e) {
            logError(className(typeid(e)), QString::fromLocal8Bit(e.what()), false);
        } catch (...) {
            // For a thrown value of no known class the ABI still reports its type, so the log
            // names it; "unknown" when it cannot.
            const std::type_info* type = abi::__cxa_current_exception_type();
            logError(type ? className(*type) : QStringLiteral("unknown"), QString(), false);
        }
    } catch (...) {
        // Reporting must not raise again; the entry is lost.
    }
}

void TNorvaleApplication::UseChineseFont()
{
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // The first listed family that is installed wins; with neither, the application font is left
    // as it was.
    for (const QString& preferred : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")})
        if (families.contains(preferred)) {
            QFont f(preferred);
            f.setPointSize(10);
            QApplication::setFont(f);
            return;
        }
}

bool TNorvaleApplication::UseChineseTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Parented to qApp so it lives as long as the application; deleted at once when loading fails.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        delete translator;
        WriteLog(QStringLiteral("qtbase_zh_CN.qm 没有找到（") + folder + QStringLiteral("），标准对话框将显示英文。"));
        return false;
    }
    QApplication::installTranslator(translator);
    return true;
}
