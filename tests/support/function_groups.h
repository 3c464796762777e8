// Every three-letter group the formula language takes for a function, with
// the name of the function it selects: the ten names and the groups that
// straddle two neighbouring names in the name table. Written out by hand, so
// that a change of the table shows up as a difference here. "xpl" stands in
// the name table too, but a line reads an "x" as an operand first.
#pragma once

struct FunctionGroup {
  const char* Letters;
  const char* Selects;
};

inline constexpr FunctionGroup kFunctionGroups[] = {
    {"sin", "sin"}, {"inc", "sin"}, {"nco", "cos"}, {"cos", "cos"}, {"ost", "cos"}, {"sta", "tan"},
    {"tan", "tan"}, {"anc", "tan"}, {"nct", "ctn"}, {"ctn", "ctn"}, {"tna", "ctn"}, {"nar", "arc"},
    {"arc", "arc"}, {"rca", "arc"}, {"cab", "abs"}, {"abs", "abs"}, {"bse", "abs"}, {"sex", "exp"},
    {"exp", "exp"}, {"plg", "lgn"}, {"lgn", "lgn"}, {"gns", "lgn"}, {"nsq", "sqt"},
    {"sqt", "sqt"}, {"qts", "sqt"}, {"tsq", "sqr"}, {"sqr", "sqr"},
};
