// MIVO: the classical fourth-order Runge-Kutta method.
#include "platform/cp866.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  static constexpr ProgramDescriptor kMivo = {
      Method::RungeKutta,
      CP866("порядка методом Рунге-Кутта 4 порядка точности."),
      CP866("Формат команды: MIVO f1.RHS f2.IVP"),
      CP866("где T - количество точек (4-744, натуральное число),"),
  };
  // Chosen at compile time from the descriptor, so the usage text and the method that runs stay
  // paired.
  constexpr Integrator integrate = IntegratorFor(kMivo.Integration);
  // RunProgram ends the process itself, so no status is returned here.
  RunProgram(kMivo, integrate, argc, argv);
}
