// MIVO: the classical fourth-order Runge-Kutta method.
#include "integrators/runge_kutta.h"
#include "platform/cp866.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  static const ProgramDescriptor kMivo = {
      "MIVO",
      CP866("порядка методом Рунге-Кутта 4 порядка точности."),
      CP866("Формат команды: MIVO f1.RHS f2.IVP"),
      CP866("где T - количество точек (4-744, натуральное число),"),
      4,
  };
  RunProgram(kMivo, IntegrateRungeKutta, argc, argv);
}
