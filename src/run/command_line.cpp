/*
 * Turns the arguments into the two input paths and the stem of the output names. ReadCommandLine
 * splits the arguments into words, cuts and checks the paths, and returns only when both pass.
 * Otherwise the process ends inside it, through ShowUsage or StopWith, so a caller needs no error
 * check.
 */
#include "run/command_line.h"

#include <vector>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/file_names.h"
#include "report/stop.h"
#include "report/status.h"

namespace {


// Lines 1..29 of the usage screen; 2, 3 and 7 come from the program.
constexpr std::string_view kUsage[30] = {
    {},
    CP866("Назначение: поиск частного решения систем обыкновенных дифф. уравнений 1-го"),
    {},
    {},
    CP866("f1 - имя файла с правыми частями дифф. ур-ий в каждой записи (меньше 12),"),
    CP866("f2 - имя файла с 1-ой записью, формат которой:"),
    CP866("     T NB NE K Y EX EY F0...FN,"),
    {},
    CP866("    NB, NE - границы интервала (действительные числа),"),
    CP866("    K - количество знаков после запятой (натуральное число),"),
    CP866("    Y - точка отсчета по оси OY (целое число),"),
    CP866("    EX - длина единичного отрезка по оси OX (натуральное число),"),
    CP866("    EY - длина единичного отрезка по оси OY (натуральное число),"),
    CP866("    F0...FN - значения искомых функций в начальной точке интервала, (действи-"),
    CP866("    тельные числа)."),
    CP866("Правые части дифф. уравнений могут содержать символы:"),
    CP866("   -,.,1,2,3,4,5,6,7,8,9,0,x,y - \"цифры\","),
    CP866("   +,-,*,/,^ - арифметические операции соответсвенно сложение,вычитание,"),
    CP866("   умножение,деление,возведение в степень;"),
    CP866("   () - круглые скобки;"),
    CP866("   sin,cos,tan,ctn,arc,abs,exp,lgn,sqt,sqr - соответственно синус,"),
    CP866("   косинус,тангенс,котангенс,арктангенс,модуль,експонента,натуральный лога-"),
    CP866("   рифм,квадратный корень,возведение в квадрат."),
    CP866("Файл *.RHS должен содержать символ конца файла!"),
    CP866("Примеры таких файлов входят в комплект пакета."),
    CP866("   В процессе работы создаются файлы с графиком функций *.PCX и файлы с табли-"),
    CP866("цей значений функций *.TXT. После вывода на экран графика функций нажмите лю-"),
    CP866("бую клавишу."),
    CP866("Имена файлов *.PCX и *.TXT создаются слиянием первых 4-х символов (максимум)"),
    CP866("имен соответствующих файлов *.RHS и *.IVP."),
};

std::string_view UsageLine(const ProgramDescriptor& program, int line) {
  switch (line) {
    case 2: return program.MethodLine;
    case 3: return program.CommandForm;
    case 7: return program.PointsLine;
    default: return kUsage[line];
  }
}

// The words of the command line: runs of characters above code 32. There is
// no quoting, so a quoted argument with a blank is two words.
std::vector<std::string> Words(int argc, const char* const* argv) {
  // Words may also come from inside one argument: "a.rhs b.ivp" passed as a single argument counts
  // as two.
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    std::size_t j = 0;
    while (j < arg.size()) {
      while (j < arg.size() && static_cast<unsigned char>(arg[j]) <= 32) ++j;
      std::size_t start = j;
      while (j < arg.size() && static_cast<unsigned char>(arg[j]) > 32) ++j;
      // Trailing blanks leave start equal to j, and no empty word is added.
      if (j > start) words.emplace_back(arg.substr(start, j - start));
    }
  }
  return words;
}

}  // namespace


void ShowUsage(const ProgramDescriptor& program) {
  int counter = 0;
  int limit = 24;
  for (int line = 1; line <= 29; ++line) {
    ++counter;
    if (counter == limit) {
      limit *= 2;
      WaitForKey(true);
      ConsoleCursorUp();
    }
    ConsoleWrite(UsageLine(program, line));
    ConsoleLineBreak();
  }
  StopRun(StatusOf(Exit::Usage));
}

CommandLine ReadCommandLine(const ProgramDescriptor& program, int argc, const char* const* argv) {
  std::vector<std::string> words = Words(argc, argv);
  // ShowUsage does not return, so both words exist below.
  if (words.size() != 2) ShowUsage(program);
  CommandLine result;
  // The cut comes before the extension check: equation1.rhs has 13 characters, becomes
  // equation1.rh and is refused with status 10.
  result.EquationsPath = FirstCharacters(words[0], kPathCharacters);
  PathParts equations = SplitPath(result.EquationsPath);
  // Mixed case such as .Rhs is refused. With both extensions wrong, this check comes first and
  // gives status 10, not 2.
  if (equations.Extension != ".rhs" && equations.Extension != ".RHS")
    StopWith(Exit::EquationsExtension);
  result.ConditionsPath = FirstCharacters(words[1], kPathCharacters);
  PathParts conditions = SplitPath(result.ConditionsPath);
  if (conditions.Extension != ".ivp" && conditions.Extension != ".IVP")
    StopWith(Exit::ConditionsExtension);
  result.NameStem = NameStemOf(equations.Name, conditions.Name);
  return result;
}
