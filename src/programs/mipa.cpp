// MIPA: the Euler-Cauchy predictor-corrector.
#include "platform/cp866.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  static constexpr ProgramDescriptor kMipa = {
      Method::EulerCauchy,
      CP866("порядка методом Эйлера-Коши."),
      CP866("Формат команды: MIPA f1.RHS f2.IVP"),
      CP866("где T - количество точек (58-744, натуральное число),"),
  };
  // Taking the method from the descriptor keeps the integrator matched to the texts above, and
  // constexpr settles the choice at compile time.
  constexpr Integrator integrate = IntegratorFor(kMipa.Integration);
  RunProgram(kMipa, integrate, argc, argv);
}
