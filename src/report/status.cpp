/*
 * Turns an Exit value into the end of the run. StopWith looks the value up through ExitOf, then
 * either hands a console report to ReportAndStop or, for other places, stops with the bare status.
 * LogScreenMessage uses the same entry to put a graphics-screen message into a text log, and
 * returns. The table is constant: report changes for a log or a number are made on copies. A
 * second table, StatusMeanings, describes the statuses in words and is not used to end a run.
 */
#include "report/status.h"

#include <string>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/fault.h"

namespace {

constexpr std::string_view kInputError = CP866("Синтаксическая ошибка в файле .IVP!");
constexpr std::string_view kSyntaxError = CP866("Синтаксическая ошибка в файле .RHS!");
constexpr std::string_view kChangeEquations = CP866("Измените уравнения и/или границы интервала.");

// The report steps: leading break, colour (-1 none), bell, message, second
// line, key wait.
constexpr ErrorReport Report(bool leadingBreak, int colour, bool bell, std::string_view message,
                             std::string_view second, KeyWait wait) {
  ErrorReport r;
  r.LeadingBreak = leadingBreak;
  r.Colour = colour;
  r.Bell = bell;
  r.Message = message;
  r.SecondLine = second;
  r.Wait = wait;
  return r;
}

// Shared by the exits with statuses 3, 11 and 12 and by ConditionsUnreadable (10), so their
// reports read alike and the status must tell the causes apart.
constexpr ErrorReport InputErrorReport() {
  return Report(true, 7, true, kInputError, {}, KeyWait::WithPrompt);
}
constexpr ErrorReport ScreenMessage(std::string_view message) {
  return Report(false, 15, true, message, {}, KeyWait::WithoutPrompt);
}
// For both exits with status 16; only the first line of the report differs between them.
constexpr ErrorReport ArithmeticReport(std::string_view message) {
  return Report(true, 10, true, message, kChangeEquations, KeyWait::WithPrompt);
}

// A position here is an enumerator, not a status: SyntaxError is entry 16 and has status 13. A new
// enumerator needs its entry at the same position. The empty reports of Normal and Usage still
// carry the defaults of ErrorReport, bell and prompt included; they stay unwritten because their
// place is not Console.
constexpr ExitEntry kExits[] = {
    {Exit::Normal, 0, ReportPlace::None, {}},
    {Exit::DriverNotLinked, 1, ReportPlace::Console,
     Report(false, -1, false, CP866("Драйвер EGA/VGA не скомпанован. Ошибка: "), {}, KeyWait::None)},
    {Exit::NoEgaVga, 1, ReportPlace::Console,
     Report(false, -1, false, CP866("Ошибка - система не поддерживает EGA/VGA графику."), {},
            KeyWait::None)},
    {Exit::GraphicsError, 1, ReportPlace::Console,
     Report(false, -1, false, CP866("Ошибка графики. Код ошибки: "), {}, KeyWait::None)},
    {Exit::ConditionsExtension, 2, ReportPlace::Console,
     Report(true, -1, true, CP866("Файл условий должен быть с расширением .IVP!"), {},
            KeyWait::WithPrompt)},
    {Exit::ConditionsUnopenable, 3, ReportPlace::Console, InputErrorReport()},
    {Exit::TableUncreatable, 4, ReportPlace::Console,
     Report(true, -1, true, CP866("Файл таблицы значений создать невозможно."), {},
            KeyWait::WithoutPrompt)},
    {Exit::PcxUnwritable, 5, ReportPlace::GraphicsScreen,
     ScreenMessage(CP866("График в формате PCX записать невозможно."))},
    {Exit::PcxModeUnset, 6, ReportPlace::GraphicsScreen,
     ScreenMessage(CP866("Установить режим дисплея для PCX невозможно."))},
    {Exit::PcxTypeUnset, 7, ReportPlace::GraphicsScreen,
     ScreenMessage(CP866("Установить тип дисплея для PCX невозможно."))},
    {Exit::UserAbort, 8, ReportPlace::Console,
     Report(true, 7, true, CP866("Задача прервана по желанию пользователя!"), {}, KeyWait::None)},
    {Exit::NoConvergence, 9, ReportPlace::Console,
     Report(true, 10, true, CP866("Итерации корректора не сходятся!"), kChangeEquations,
            KeyWait::WithPrompt)},
    {Exit::EquationsExtension, 10, ReportPlace::Console,
     Report(true, -1, true, CP866("Файл уравнений должен быть с расширением .RHS!"), {},
            KeyWait::WithPrompt)},
    {Exit::ConditionsUnreadable, 10, ReportPlace::Console, InputErrorReport()},
    {Exit::EquationsUnopenable, 11, ReportPlace::Console, InputErrorReport()},
    {Exit::TooManyEquations, 12, ReportPlace::Console, InputErrorReport()},
    {Exit::SyntaxError, 13, ReportPlace::Console,
     Report(false, -1, true, kSyntaxError, {}, KeyWait::WithPrompt)},
    {Exit::UnopenedParenthesis, 14, ReportPlace::Console,
     Report(false, -1, true, kSyntaxError, {}, KeyWait::WithPrompt)},
    {Exit::Usage, 15, ReportPlace::UsageScreen, {}},
    {Exit::DivisionByZero, 16, ReportPlace::Console, ArithmeticReport(CP866("Деление на ноль!"))},
    {Exit::InvalidOperation, 16, ReportPlace::Console,
     ArithmeticReport(CP866("Некоррекная операция с плавающей точкой!"))},
};

// The table is indexed by the enumerator.
constexpr bool InEnumeratorOrder() {
  for (std::size_t i = 0; i < std::size(kExits); ++i)
    if (static_cast<std::size_t>(kExits[i].Which) != i) return false;
  return true;
}
// A misplaced entry stops the build here; otherwise ExitOf would give the status and report of
// another exit.
static_assert(InEnumeratorOrder());

// Kept by hand beside kExits: a changed status must be changed in both. Statuses shared by several
// exits (1, 10, 16) have one line here, and the values from 101 on have no entry in kExits.
constexpr StatusMeaning kMeanings[] = {
    {"0", "normal end"},
    {"1", "graphics cannot be started"},
    {"2", "the second argument does not end in `.ivp` or `.IVP`"},
    {"3", "the conditions file cannot be opened"},
    {"4", "the value table file cannot be created"},
    {"5", "the PCX image cannot be written"},
    {"6", "the display mode for the PCX image cannot be set"},
    {"7", "the display type for the PCX image cannot be set"},
    {"8", "the run was interrupted by a key during integration"},
    {"9", "`MIPA`'s corrector did not converge at a point within 10,000 iterations"},
    {"10", "the first argument does not end in `.rhs` or `.RHS`, or one of `T NB NE K Y EX EY` is "
           "malformed"},
    {"11", "the equations file cannot be opened"},
    {"12", "the equations file has more than 11 lines"},
    {"13", "a syntax error in an equation (including a `y` index above the number of equations)"},
    {"14", "an equation closes a parenthesis that was never opened"},
    {"15", "not exactly two arguments (the usage screen)"},
    {"16", "division by zero or an invalid floating-point operation while evaluating"},
    {"101", "the disk filled while the table was written"},
    {"106", "a malformed initial value"},
    {"203", "not enough memory"},
    {"205", "a floating-point overflow (a value too large for its storage format)"},
    {"207", "an invalid floating-point operation that no guard catches (a result that is not a "
            "number)"},
    {"other", "the operating system's error code for a failed read or close"},
};

}  // namespace

// Plain indexing without a search. The reference points into the static table, so it stays valid
// for the whole run.
const ExitEntry& ExitOf(Exit which) { return kExits[static_cast<std::size_t>(which)]; }

int StatusOf(Exit which) { return ExitOf(which).Status; }

namespace {

// A log is read line by line: in a batch run a report that would continue
// the current line (the graphics start failures after the progress line)
// begins a line of its own. On a terminal it stays where it always was.
ErrorReport OnItsOwnLine(ErrorReport report) {
  // Column 1 means the line is still empty, so a syntax error reported first in a log gets no
  // blank line above it. The parameter is a copy, which leaves the table entry as it was.
  if (ConsoleIsBatch() && !report.LeadingBreak && ConsoleColumn() > 1) report.LeadingBreak = true;
  return report;
}

}  // namespace

void StopWith(Exit which) {
  const ExitEntry& e = ExitOf(which);
  // StopRun does not return, so only Console entries go further. For the other places nothing is
  // written here: their text has to be on show before this call.
  if (e.Place != ReportPlace::Console) StopRun(e.Status);
  ReportAndStop(OnItsOwnLine(e.Report), e.Status);
}

// Place is not checked, so this form is for Console entries. The number follows the message
// directly, and the table text brings its own colon and blank: code -3 ends the line with ": -3".
void StopWith(Exit which, int number) {
  const ExitEntry& e = ExitOf(which);
  std::string message(e.Report.Message);
  message += std::to_string(number);
  ErrorReport report = e.Report;
  // The report holds only a view of the text. The local string outlives its use because
  // ReportAndStop ends the process before this function is left.
  report.Message = message;
  ReportAndStop(OnItsOwnLine(report), e.Status);
}

// Ends nothing and waits for no key; the status still has to come from a separate stop.
void LogScreenMessage(Exit which) {
  const ExitEntry& e = ExitOf(which);
  if (ConsoleEscapes() || e.Place != ReportPlace::GraphicsScreen) return;
  if (ConsoleColumn() > 1) ConsoleLineBreak();
  ConsoleWrite(e.Report.Message);
  ConsoleLineBreak();
}

std::span<const StatusMeaning> StatusMeanings() { return kMeanings; }
